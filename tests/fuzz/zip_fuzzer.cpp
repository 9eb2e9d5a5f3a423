// libFuzzer target for the archive reader and the entry-name rule: any bytes as
// an archive; every entry's name through the rule, every entry's data streamed
// to its end through a small buffer (by zlib); and the pieces that inflate on
// their own (by libdeflate): the segments of an entry with a segment list and a
// small entry whole, which, when they inflate, must give exactly the bytes of
// the entry read as one stream. Built natively with clang (tools/fuzz).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/enclosed_name.h"
#include "archive/entry_stream.h"
#include "archive/piece_inflater.h"
#include "archive/zip_reader.h"
#include "platform/text.h"

namespace {

// Enough to pass every check of a real entry; a larger entry is only read this far.
constexpr std::uint64_t kMaxBytesPerEntry = 1 << 20;
// The installer inflates entries up to a chunk's size whole.
constexpr std::uint64_t kMaxWholeEntry = 128 * 1024;

// The entry's bytes as one stream, as far as it reads (at most kMaxBytesPerEntry).
std::string read_entry(const tessaly::ZipArchive& archive, const tessaly::ZipEntry& entry) {
    std::string bytes;
    auto stream = tessaly::ZipEntryStream::open(archive, entry);
    if (!stream) return bytes;
    char buffer[4096];
    while (bytes.size() < kMaxBytesPerEntry) {
        auto count = stream->read(buffer, sizeof(buffer));
        if (!count || *count == 0) break;
        bytes.append(buffer, *count);
    }
    return bytes;
}

// Segments that all inflate on their own join into the stream's bytes: a
// stream read whole would have read each from where the one before ended.
void check_segments(const tessaly::ZipEntry& entry, const std::string& streamed) {
    if (entry.segments.empty() || entry.uncompressed_size > kMaxBytesPerEntry) return;
    tessaly::PieceInflater inflater;
    std::vector<char> buffer(entry.segment_size);
    std::string joined;
    for (std::size_t i = 0; i < entry.segments.size(); ++i) {
        if (!inflater.read_segment(entry, i, buffer.data())) return;
        joined.append(buffer.data(), tessaly::segment_output_size(entry, i));
    }
    if (joined != streamed) __builtin_trap();
}

// A small entry inflated whole gives the bytes of the stream, where the stream
// reads to the end.
void check_whole(const tessaly::ZipArchive& archive, const tessaly::ZipEntry& entry, const std::string& streamed) {
    if (entry.uncompressed_size > kMaxWholeEntry) return;
    tessaly::PieceInflater inflater;
    const auto size = static_cast<std::size_t>(entry.uncompressed_size);
    // Never an empty buffer: libdeflate takes no null output pointer, even for no bytes.
    std::vector<char> buffer(std::max<std::size_t>(1, size));
    if (!inflater.read_whole(entry, entry_data(archive, entry), buffer.data())) return;
    if (streamed.size() == size && streamed != std::string(buffer.data(), size)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto archive = tessaly::ZipArchive::open(bytes);
    if (!archive) return 0;
    for (std::size_t i = 0; i < archive->size(); ++i) {
        const tessaly::ZipEntry& entry = archive->entry(i);
        if (auto name = tessaly::enclosed_name(tessaly::to_utf16(entry.name))) {
            // What the rule keeps never starts at a root and never climbs out.
            if (!name->empty() && (name->front() == L'\\' || name->front() == L'/')) __builtin_trap();
            // Its resolved form holds names only: no "." or "..", no empty part.
            const std::wstring relative = *tessaly::enclosed_relative_path(*name);
            const std::wstring framed = L"\\" + relative + L"\\";
            if (framed.find(L"\\..\\") != std::wstring::npos || framed.find(L"\\.\\") != std::wstring::npos) __builtin_trap();
            if (!relative.empty() && framed.find(L"\\\\") != std::wstring::npos) __builtin_trap();
            (void)tessaly::windows_name_fault(relative);
        }
        const std::string streamed = read_entry(*archive, entry);
        check_segments(entry, streamed);
        check_whole(*archive, entry, streamed);
    }
    return 0;
}
