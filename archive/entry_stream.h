#pragma once
// An entry's decompressed bytes in pieces of the caller's size, for an entry
// too large to inflate whole into one buffer that has no segment list (an
// archive the payload's packer did not make): zlib inflates it as one stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "archive/zip_reader.h"
#include "platform/result.h"

namespace tessaly {

class ZipEntryStream {
public:
    // Fails only when zlib has no memory for its state.
    static Result<ZipEntryStream> open(const ZipArchive& archive, const ZipEntry& entry);
    ~ZipEntryStream();
    ZipEntryStream(ZipEntryStream&&) noexcept;
    ZipEntryStream& operator=(ZipEntryStream&&) noexcept;

    // Fills at most `capacity` bytes and answers how many; 0 at the end, once
    // the size and the CRC-32 are checked. Fails with "invalid compressed data",
    // "compressed data ends too early" or a size or checksum fault.
    Result<std::size_t> read(char* buffer, std::size_t capacity);

private:
    struct Inflater;
    ZipEntryStream(std::string_view compressed, const ZipEntry& entry);
    Result<std::size_t> read_stored(char* buffer, std::size_t capacity);
    Result<std::size_t> read_deflated(char* buffer, std::size_t capacity);
    Status check_end() const;

    std::string_view compressed_;
    std::uint64_t expected_size_;
    std::uint32_t expected_crc_;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    bool ended_ = false;
    std::unique_ptr<Inflater> inflater_;  // for a deflated entry; zlib's state may not move
};

}  // namespace tessaly
