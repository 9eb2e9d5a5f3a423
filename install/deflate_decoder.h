#pragma once
// A decoder of raw deflate data (RFC 1951) whose compressed bytes are all in
// memory, as a ZIP entry's are in the installer's payload. It hands out the
// decompressed bytes in pieces of the caller's size, keeping only the last
// 32 KiB of output and one span of new output of its own.
//
// It exists for speed: inflating is most of an install's work on one
// processor. It reads the input 64 bits at a time, decodes most symbols with
// one table look-up, copies matches 8 bytes at a time, and stops only between
// symbols (a span ends in a margin that holds the longest match), where zlib's
// streaming code must be ready to stop anywhere and, built for Windows, fills
// its bit buffer 32 bits at a time. Plain C++, nothing of the operating system.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

class DeflateDecoder {
public:
    // Where the data ends: with its final block; or, for a segment of a
    // longer stream cut where the compressor made a full flush, where the
    // input ends between two blocks, on a byte boundary, as a flush leaves it
    // (and a final block there is a fault: the stream would end inside it).
    enum class End { FinalBlock, Flush };

    // `expected_size`: the decompressed size the archive records, used only to
    // keep the buffer of a small entry small.
    DeflateDecoder(std::string_view compressed, std::uint64_t expected_size, End end = End::FinalBlock);
    ~DeflateDecoder();
    DeflateDecoder(DeflateDecoder&&) noexcept;
    DeflateDecoder& operator=(DeflateDecoder&&) noexcept;

    // Decodes other data from its start, as a new decoder would, reusing this one's buffers.
    void restart(std::string_view compressed, std::uint64_t expected_size, End end = End::FinalBlock);

    // Fills at most `capacity` bytes and answers how many; 0 once the final
    // block has ended. Fails with "invalid compressed data" or "compressed data
    // ends too early".
    Result<std::size_t> read(char* buffer, std::size_t capacity);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tessaly
