// libFuzzer target for the archive reader and the entry-name rule: any bytes as
// an archive; every entry's name through the rule, every entry's data streamed
// to its end through a small buffer; and the segments of an entry with a
// segment list, which, when each inflates on its own, must give exactly the
// bytes of the entry read as one stream. Built natively with clang (tools/fuzz).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "install/enclosed_name.h"
#include "install/zip_reader.h"
#include "platform/text.h"

namespace {

// Enough to pass every check of a real entry; a larger entry is only read this far.
constexpr std::uint64_t kMaxBytesPerEntry = 1 << 20;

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
    tessaly::SegmentReader reader;
    std::vector<char> buffer(entry.segment_size);
    std::string joined;
    for (std::size_t i = 0; i < entry.segments.size(); ++i) {
        if (!reader.read(entry, i, buffer.data())) return;
        joined.append(buffer.data(), tessaly::segment_output_size(entry, i));
    }
    if (joined != streamed) __builtin_trap();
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
        check_segments(entry, read_entry(*archive, entry));
    }
    return 0;
}
