#pragma once
// A small reader for ZIP archives held in memory: one disk, ZIP64 records where
// a count, size or offset needs them, no encryption, stored and deflate entries,
// and the segment lists of the payload's packer. Plain C++, nothing of the
// operating system, so that it builds for the fuzzer as well. Inflating is
// elsewhere: piece_inflater.h and entry_stream.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace tessaly {

// The id of the extra field in which the payload's packer lists the segments
// of a deflated entry: the compressor made a full flush after each
// `segment_size` bytes of input, so each segment inflates on its own, and two
// processors can inflate one large entry. The field holds the segment size,
// then each segment's compressed size (32 bits each, little-endian).
inline constexpr std::uint16_t kSegmentListId = 0x5354;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;

struct ZipEntry {
    std::string name;  // UTF-8, decoded from code page 437 unless the entry says UTF-8
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::size_t data_offset = 0;  // first byte of the compressed data in the archive
    // For an entry with a segment list: the decompressed size of every segment
    // but the last (0 without a list), and each segment's compressed bytes.
    std::uint32_t segment_size = 0;
    std::vector<std::string_view> segments;
};

class ZipArchive {
public:
    // Checks the whole structure before answering: the end record (and its
    // ZIP64 form), every central-directory entry, every local header and that
    // it names the same file, and that each entry's data lies inside the
    // archive without overlapping another's. A failure describes the first
    // fault found.
    static Result<ZipArchive> open(std::string_view bytes);

    std::size_t size() const { return entries_.size(); }
    const ZipEntry& entry(std::size_t index) const { return entries_[index]; }
    std::string_view bytes() const { return bytes_; }

private:
    std::string_view bytes_;
    std::vector<ZipEntry> entries_;
};

// Whether an entry's name names a folder: it ends with '/' (or '\\', which some
// Windows tools write).
inline bool names_a_folder(std::string_view entry_name) {
    return entry_name.ends_with('/') || entry_name.ends_with('\\');
}

// The entry's data as the archive holds it (compressed, for a deflated entry).
std::string_view entry_data(const ZipArchive& archive, const ZipEntry& entry);

// The decompressed size of segment `index` of an entry with a segment list.
std::size_t segment_output_size(const ZipEntry& entry, std::size_t index);

}  // namespace tessaly
