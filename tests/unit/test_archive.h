#pragma once
// ZIP archives written byte by byte for the extraction tests, entries with
// segment lists included, as the payload's packer writes them. Portable: the
// native sanitizer build of the archive layer uses it too.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/parallel_extraction.h"
#include "archive/zip_reader.h"
#include "raw_deflate.h"

namespace tessaly::fixtures {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflate = 8;

inline void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}
inline void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

struct TestEntry {
    std::string name;
    std::uint16_t method;
    std::string data;
    std::uint32_t crc;
    // When given: the compressed data in segments, and the extra field that lists them.
    std::vector<std::string> segments = {};
    std::string extra = {};
};

// The extra field that lists segments of this decompressed size and these compressed bytes.
inline std::string segment_list(std::uint32_t segment_size, const std::vector<std::string>& segments) {
    std::string field;
    put16(field, kSegmentListId);
    put16(field, static_cast<std::uint32_t>(4 + 4 * segments.size()));
    put32(field, segment_size);
    for (const std::string& segment : segments) put32(field, static_cast<std::uint32_t>(segment.size()));
    return field;
}

// A ZIP archive of the entries, each with the checksum it names and its data
// as stored (deflated when the method says so), its extra field in both headers.
inline std::string archive_of(const std::vector<TestEntry>& entries) {
    std::string zip, directory;
    for (const TestEntry& entry : entries) {
        std::string stored;
        for (const std::string& segment : entry.segments) stored += segment;
        if (entry.segments.empty()) stored = entry.method == kDeflate ? fixtures::raw_deflate(entry.data) : entry.data;
        auto common_fields = [&](std::string& out) {
            put16(out, 20);      // version needed
            put16(out, 0x0800);  // UTF-8 names
            put16(out, entry.method);
            put32(out, 0x58210000);  // time and date
            put32(out, entry.crc);
            put32(out, static_cast<std::uint32_t>(stored.size()));
            put32(out, static_cast<std::uint32_t>(entry.data.size()));
            put16(out, static_cast<std::uint32_t>(entry.name.size()));
            put16(out, static_cast<std::uint32_t>(entry.extra.size()));
        };
        const std::size_t local_offset = zip.size();
        put32(zip, 0x04034b50);
        common_fields(zip);
        zip += entry.name;
        zip += entry.extra;
        zip += stored;

        put32(directory, 0x02014b50);
        put16(directory, 20);  // made by
        common_fields(directory);
        for (int field = 0; field < 3; ++field) put16(directory, 0);  // comment, disk, internal attributes
        put32(directory, 0);                                          // external attributes
        put32(directory, static_cast<std::uint32_t>(local_offset));
        directory += entry.name;
        directory += entry.extra;
    }
    const std::size_t directory_offset = zip.size();
    zip += directory;
    put32(zip, 0x06054b50);
    put32(zip, 0);  // disks
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put32(zip, static_cast<std::uint32_t>(directory.size()));
    put32(zip, static_cast<std::uint32_t>(directory_offset));
    put16(zip, 0);  // comment
    return zip;
}

// Every entry of the archive, in its order.
inline std::vector<const ZipEntry*> all_entries(const ZipArchive& archive) {
    std::vector<const ZipEntry*> entries;
    for (std::size_t i = 0; i < archive.size(); ++i) entries.push_back(&archive.entry(i));
    return entries;
}

inline std::uint32_t crc_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Text-like bytes that compress, `size` of them.
inline std::string compressible_text(std::size_t size) {
    std::string text;
    text.reserve(size);
    for (std::uint32_t line = 0; text.size() < size; ++line) {
        text += "tile " + std::to_string(line * 2654435761u) + " river valley ember\n";
    }
    text.resize(size);
    return text;
}

// A deflated entry in segments of `segment_size` decompressed bytes, as the
// packer writes one, that names `crc` as its checksum.
inline TestEntry segmented_entry(std::string name, const std::string& data, std::uint32_t crc,
                                 std::size_t segment_size = kExtractionChunkSize) {
    auto segments = segmented_deflate(data, segment_size);
    std::string extra = segment_list(static_cast<std::uint32_t>(segment_size), segments);
    return {std::move(name), kDeflate, data, crc, std::move(segments), std::move(extra)};
}

// An entry "big.dat" of three flushed segments whose last ends in a final block
// of type 3, which deflate does not have, followed by "next.dat", 1 MiB without
// a segment list, which is read as one stream: the segment fails while the
// other thread may be reading that stream.
inline std::string damaged_segment_beside_stream() {
    const std::string content = compressible_text(3 * kExtractionChunkSize);
    // The one byte after the three segments makes the third end in a flush.
    auto segments = segmented_deflate(content + "!", kExtractionChunkSize);
    segments.pop_back();
    segments.back() += '\x07';
    TestEntry damaged{"big.dat", kDeflate, content, crc_of(content), segments, segment_list(kExtractionChunkSize, segments)};
    std::string next;
    for (std::uint32_t i = 0; next.size() < (1u << 20); ++i) next += "ember " + std::to_string(i * 40503u) + "\n";
    return archive_of({damaged, {"next.dat", kDeflate, next, crc_of(next)}});
}

}  // namespace tessaly::fixtures
