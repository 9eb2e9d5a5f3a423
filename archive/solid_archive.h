#pragma once
// A reader for solid payloads held in memory: the product's files one after
// another, cut into blocks that each decode on their own with zstd, behind an
// index that says where each file lies. Plain C++, nothing of the operating
// system, so that it builds for the fuzzer as well.
//
// The layout, every number little-endian:
//   "TSOLID02"                                      8 bytes
//   index size, CRC-32 of the index                 4 + 4 bytes
//   index:
//     block size (the decoded size of every block but the last),
//     block count, entry count                      4 + 4 + 4 bytes
//     each block's compressed size                  4 bytes each
//     each entry: size (8), CRC-32 (4), block (4), offset in that block (4),
//                 name length (2), name (UTF-8, '\' between folders)
//   the blocks, each one zstd frame that records its decoded size, in order,
//   up to the archive's last byte. Every block but the first is compressed
//   with the decoded block before it as its prefix (zstd's raw-content
//   prefix), so that matches reach back across the boundary: the blocks
//   decode in order, each beside the one before it.
// The entries lie one after another in the decoded stream, in index order,
// with nothing between them; an entry whose name ends in '\' or '/' is a
// folder and has no bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace tessaly {

inline constexpr std::string_view kSolidMagic = "TSOLID02";
// The largest block the installer decodes: the extraction holds a few decoded
// blocks at a time (see solid_extraction.h).
inline constexpr std::uint32_t kLargestSolidBlock = 32u << 20;

struct SolidEntry {
    std::string name;  // UTF-8
    std::uint64_t uncompressed_size = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t position = 0;  // of its first byte in the decoded stream
};

class SolidArchive {
public:
    // Checks the index before answering: its checksum, its counts against its
    // size, that the blocks fill the archive exactly, that the entries follow
    // one another without a gap or an overlap, and that the blocks hold
    // exactly the entries' bytes. A failure describes the first fault found.
    static Result<SolidArchive> open(std::string_view bytes);

    std::size_t size() const { return entries_.size(); }
    const SolidEntry& entry(std::size_t index) const { return entries_[index]; }

    std::uint32_t block_size() const { return block_size_; }
    std::size_t block_count() const { return blocks_.size(); }
    // Block `index` as the archive holds it (compressed).
    std::string_view block_data(std::size_t index) const { return blocks_[index]; }
    // The bytes block `index` decodes to.
    std::size_t block_output_size(std::size_t index) const;

private:
    std::uint32_t block_size_ = 0;
    std::uint64_t total_size_ = 0;
    std::vector<std::string_view> blocks_;
    std::vector<SolidEntry> entries_;
};

// Whether the bytes start as a solid payload does.
inline bool looks_solid(std::string_view bytes) { return bytes.starts_with(kSolidMagic); }

// Decodes blocks with one zstd context, kept from block to block.
class BlockDecoder {
public:
    BlockDecoder();
    ~BlockDecoder();
    BlockDecoder(const BlockDecoder&) = delete;
    BlockDecoder& operator=(const BlockDecoder&) = delete;

    // Decodes block `index` into `out`, which holds block_output_size(index)
    // bytes; `prefix` is the decoded block before it (empty for the first).
    // Fails unless the block is one frame that fills `out` exactly.
    Status decode(const SolidArchive& archive, std::size_t index, std::string_view prefix, char* out);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace tessaly
