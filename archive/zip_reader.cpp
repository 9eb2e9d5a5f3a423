#include "archive/zip_reader.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/text.h"

namespace tessaly {
namespace {

constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr std::uint16_t kZip64Marker16 = 0xFFFF;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
// Deflate's best: a 258-byte match in two bits at most.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

// Code page 437 from 0x80 up; the lower half is ASCII.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string decode_cp437(std::string_view raw) {
    std::u32string text;
    text.reserve(raw.size());
    for (unsigned char byte : raw) text += byte < 0x80 ? char32_t(byte) : char32_t(kCp437High[byte - 0x80]);
    return to_utf8(text);
}

// Little-endian fields of a record that is known to lie inside the archive.
class Record {
public:
    explicit Record(std::string_view bytes) : bytes_(bytes) {}
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
    }
    std::uint32_t u32(std::size_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
    std::uint64_t u64(std::size_t at) const { return u32(at) | static_cast<std::uint64_t>(u32(at + 4)) << 32; }

private:
    std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
    std::string_view bytes_;
};

// True when [offset, offset + length) lies within [0, limit).
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

struct EndRecord {
    std::size_t offset = 0;            // where the records at the end begin (the ZIP64 one when there is one)
    std::uint64_t entry_count = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
};

// The ZIP64 end record that the locator just before the end record points at;
// its counts, size and offset replace the end record's.
Result<EndRecord> read_zip64_end_record(std::string_view bytes, std::size_t locator_at) {
    const Record locator(bytes.substr(locator_at));
    if (locator.u32(4) != 0 || locator.u32(16) > 1) return failure("multi-disk archives are not supported");
    const std::uint64_t at = locator.u64(8);
    if (!fits(at, kZip64EndRecordSize, locator_at)) return failure("ZIP64 end record lies outside the archive");
    const Record record(bytes.substr(at));
    if (record.u32(0) != kZip64EndRecordSignature) return failure("ZIP64 end record has a bad signature");
    if (record.u32(16) != 0 || record.u32(20) != 0 || record.u64(24) != record.u64(32)) {
        return failure("multi-disk archives are not supported");
    }
    return EndRecord{static_cast<std::size_t>(at), record.u64(32), record.u64(40), record.u64(48)};
}

// The end record is the last one whose comment reaches exactly to the end. An
// entry count of 0xFFFF is a count like any other unless a ZIP64 locator
// precedes the record: writers that need no ZIP64 write none.
Result<EndRecord> find_end_record(std::string_view bytes) {
    if (bytes.size() < kEndRecordSize) return failure("archive is too small to hold an end of central directory record");
    const std::size_t lowest = bytes.size() - std::min(bytes.size(), kEndRecordSize + kMaxCommentSize);
    for (std::size_t at = bytes.size() - kEndRecordSize + 1; at-- > lowest;) {
        const Record record(bytes.substr(at));
        if (record.u32(0) != kEndRecordSignature) continue;
        if (at + kEndRecordSize + record.u16(20) != bytes.size()) continue;

        const bool zip64_locator = at >= kZip64LocatorSize &&
                                   Record(bytes.substr(at - kZip64LocatorSize)).u32(0) == kZip64LocatorSignature;
        if (zip64_locator) return read_zip64_end_record(bytes, at - kZip64LocatorSize);
        if (record.u16(4) != 0 || record.u16(6) != 0 || record.u16(8) != record.u16(10)) {
            return failure("multi-disk archives are not supported");
        }
        if (record.u32(12) == kZip64Marker32 || record.u32(16) == kZip64Marker32) {
            return failure("ZIP64 end record is missing");
        }
        return EndRecord{at, record.u16(10), record.u32(12), record.u32(16)};
    }
    return failure("no end of central directory record");
}

// The data of the entry's extra-field record with this id, if it has one.
std::optional<std::string_view> find_extra_record(std::string_view extra, std::uint16_t id) {
    while (extra.size() >= 4) {
        const Record header(extra);
        const std::size_t size = header.u16(2);
        if (size > extra.size() - 4) break;
        if (header.u16(0) == id) return extra.substr(4, size);
        extra.remove_prefix(4 + size);
    }
    return std::nullopt;
}

// Replaces the central entry's fields that hold the ZIP64 marker with the
// values of its ZIP64 extra field, which lists just those, in this order.
Status apply_zip64_extra(std::string_view extra, ZipEntry& entry, std::uint64_t& local_offset, bool disk_marked) {
    std::uint64_t* const fields[] = {&entry.uncompressed_size, &entry.compressed_size, &local_offset};
    bool needed = disk_marked;
    for (std::uint64_t* field : fields) needed = needed || *field == kZip64Marker32;
    if (!needed) return {};
    const auto record = find_extra_record(extra, kZip64ExtraId);
    if (!record) return failure("ZIP64 extra field is missing: " + entry.name);
    const Record values(*record);
    std::size_t at = 0;
    for (std::uint64_t* field : fields) {
        if (*field != kZip64Marker32) continue;
        if (at + 8 > record->size()) return failure("ZIP64 extra field is truncated: " + entry.name);
        *field = values.u64(at);
        at += 8;
    }
    if (disk_marked) {
        if (at + 4 > record->size()) return failure("ZIP64 extra field is truncated: " + entry.name);
        if (values.u32(at) != 0) return failure("multi-disk archives are not supported");
    }
    return {};
}

// Splits a deflated entry's data into the segments its segment list names
// (the entry's sizes are final by now). The list must account for every byte,
// compressed and decompressed, or the archive is refused.
Status apply_segment_list(std::string_view extra, std::string_view data, ZipEntry& entry) {
    const auto record = find_extra_record(extra, kSegmentListId);
    if (!record) return {};
    const auto refused = [&] { return failure("segment list does not match its entry: " + entry.name); };
    if (entry.method != kMethodDeflate || record->size() < 8 || record->size() % 4 != 0) return refused();
    const Record values(*record);
    const std::size_t count = record->size() / 4 - 1;
    const std::uint64_t segment_size = values.u32(0);
    if (segment_size == 0 || entry.uncompressed_size <= (count - 1) * segment_size ||
        entry.uncompressed_size > count * segment_size) {
        return refused();
    }
    entry.segment_size = static_cast<std::uint32_t>(segment_size);
    entry.segments.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = values.u32(4 + 4 * i);
        if (size == 0 || size > data.size()) return refused();
        entry.segments.push_back(data.substr(0, size));
        data.remove_prefix(size);
    }
    if (!data.empty()) return refused();
    return {};
}

// Where an entry's local header begins and its data ends, for the overlap check.
struct EntrySpan {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::size_t index = 0;
};

// One central-directory entry at `at`, checked against its local header; the
// local headers and the data must lie before the central directory.
Result<ZipEntry> read_entry(std::string_view bytes, std::size_t at, const EndRecord& end, std::size_t& next,
                            EntrySpan& span) {
    const std::uint64_t directory_end = end.directory_offset + end.directory_size;
    if (!fits(at, kCentralHeaderSize, directory_end)) return failure("central directory is truncated");
    const Record header(bytes.substr(at));
    if (header.u32(0) != kCentralHeaderSignature) return failure("central directory entry has a bad signature");

    const std::uint16_t flags = header.u16(8);
    const std::size_t name_length = header.u16(28);
    const std::size_t extra_length = header.u16(30);
    const std::size_t variable_length = name_length + extra_length + header.u16(32);
    if (!fits(at + kCentralHeaderSize, variable_length, directory_end)) return failure("central directory is truncated");
    next = at + kCentralHeaderSize + variable_length;

    ZipEntry entry;
    const std::string_view raw_name = bytes.substr(at + kCentralHeaderSize, name_length);
    entry.name = (flags & kFlagUtf8) ? std::string(raw_name) : decode_cp437(raw_name);
    entry.method = header.u16(10);
    entry.crc32 = header.u32(16);
    entry.compressed_size = header.u32(20);
    entry.uncompressed_size = header.u32(24);
    std::uint64_t local_offset = header.u32(42);

    if (flags & (kFlagEncrypted | kFlagStrongEncryption)) {
        return failure("encrypted entries are not supported: " + entry.name);
    }
    const bool disk_marked = header.u16(34) == kZip64Marker16;
    if (header.u16(34) != 0 && !disk_marked) return failure("multi-disk archives are not supported");
    const std::string_view extra = bytes.substr(at + kCentralHeaderSize + name_length, extra_length);
    if (auto applied = apply_zip64_extra(extra, entry, local_offset, disk_marked); !applied) {
        return failure(applied.error());
    }
    if (entry.method != kMethodStored && entry.method != kMethodDeflate) {
        return failure("unsupported compression method " + std::to_string(entry.method) + ": " + entry.name);
    }
    if (entry.method == kMethodStored && entry.compressed_size != entry.uncompressed_size) {
        return failure("stored entry has different sizes: " + entry.name);
    }

    if (!fits(local_offset, kLocalHeaderSize, end.directory_offset)) {
        return failure("local header lies outside the archive: " + entry.name);
    }
    const Record local(bytes.substr(local_offset));
    if (local.u32(0) != kLocalHeaderSignature) return failure("local header has a bad signature: " + entry.name);
    const std::uint64_t local_name_at = local_offset + kLocalHeaderSize;
    if (!fits(local_name_at, local.u16(26), end.directory_offset) ||
        bytes.substr(local_name_at, local.u16(26)) != raw_name) {
        return failure("local header names another file than its central entry: " + entry.name);
    }
    const std::uint64_t data_offset = local_name_at + local.u16(26) + local.u16(28);
    if (!fits(data_offset, entry.compressed_size, end.directory_offset)) {
        return failure("entry data lies outside the archive: " + entry.name);
    }
    // Sizes beyond what the data can hold are refused here, so that nothing
    // that sizes a buffer from them has to fear a size near 2^64.
    if (entry.method == kMethodDeflate && entry.uncompressed_size / kDeflateMaxRatio > entry.compressed_size) {
        return failure("recorded size is larger than its data can inflate to: " + entry.name);
    }
    entry.data_offset = static_cast<std::size_t>(data_offset);
    const std::string_view data = bytes.substr(entry.data_offset, static_cast<std::size_t>(entry.compressed_size));
    if (auto listed = apply_segment_list(extra, data, entry); !listed) return failure(listed.error());
    span.begin = local_offset;
    span.end = data_offset + entry.compressed_size;
    return entry;
}

// Two entries may not share bytes: overlapping entries let a small archive
// claim far more data than it holds, and no writer makes them.
Status check_no_overlap(std::vector<EntrySpan> spans, const std::vector<ZipEntry>& entries) {
    std::sort(spans.begin(), spans.end(), [](const EntrySpan& a, const EntrySpan& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].begin < spans[i - 1].end) {
            return failure("entries overlap: " + entries[spans[i - 1].index].name + " and " +
                           entries[spans[i].index].name);
        }
    }
    return {};
}

}  // namespace

Result<ZipArchive> ZipArchive::open(std::string_view bytes) {
    auto end = find_end_record(bytes);
    if (!end) return failure(end.error());
    if (!fits(end->directory_offset, end->directory_size, end->offset)) {
        return failure("central directory lies outside the archive");
    }

    ZipArchive archive;
    archive.bytes_ = bytes;
    // Every entry takes at least a fixed header, so a count beyond that is a lie found below.
    const std::uint64_t plausible = std::min<std::uint64_t>(end->entry_count, end->directory_size / kCentralHeaderSize);
    archive.entries_.reserve(static_cast<std::size_t>(plausible));
    std::vector<EntrySpan> spans;
    spans.reserve(static_cast<std::size_t>(plausible));
    std::size_t at = static_cast<std::size_t>(end->directory_offset);
    for (std::uint64_t i = 0; i < end->entry_count; ++i) {
        EntrySpan span{0, 0, archive.entries_.size()};
        auto entry = read_entry(bytes, at, *end, at, span);
        if (!entry) return failure(entry.error());
        archive.entries_.push_back(std::move(*entry));
        spans.push_back(span);
    }
    if (at != end->directory_offset + end->directory_size) {
        return failure("central directory size does not match its entries");
    }
    if (auto separate = check_no_overlap(std::move(spans), archive.entries_); !separate) {
        return failure(separate.error());
    }
    return archive;
}

std::string_view entry_data(const ZipArchive& archive, const ZipEntry& entry) {
    return archive.bytes().substr(entry.data_offset, static_cast<std::size_t>(entry.compressed_size));
}

std::size_t segment_output_size(const ZipEntry& entry, std::size_t index) {
    const std::uint64_t before = std::uint64_t{entry.segment_size} * index;
    return static_cast<std::size_t>(std::min<std::uint64_t>(entry.segment_size, entry.uncompressed_size - before));
}

}  // namespace tessaly
