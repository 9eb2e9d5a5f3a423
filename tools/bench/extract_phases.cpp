// Where extraction's time goes: extracts an archive file into a folder one entry
// after another on one thread, and times each phase: creating folders and
// files, inflating with the CRC-32, writing and closing. (The installer
// extracts entries on two threads side by side.) Then extracts it again, as
// the installer does, into a second folder and times that as a whole.
// Prints one JSON line of seconds.
//
// usage: extract_phases.exe ARCHIVE SERIAL_DIR INSTALLER_DIR
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "archive/enclosed_name.h"
#include "archive/entry_stream.h"
#include "archive/parallel_extraction.h"
#include "archive/piece_inflater.h"
#include "archive/zip_reader.h"
#include "install/extract.h"
#include "platform/output_file.h"
#include "platform/path_changes.h"
#include "platform/path_components.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

class Stopwatch {
public:
    Stopwatch() { QueryPerformanceFrequency(&frequency_); }
    // Runs the function and adds its time to `total`.
    template <class F>
    auto time(double& total, F function) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        struct Add {
            double& total;
            LARGE_INTEGER& start;
            LARGE_INTEGER& end;
            const LARGE_INTEGER& frequency;
            ~Add() {
                QueryPerformanceCounter(&end);
                total += double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
            }
        } add{total, start, end, frequency_};
        return function();
    }

private:
    LARGE_INTEGER frequency_;
};

struct Phases {
    double create = 0, inflate_crc = 0, write = 0, close = 0, total = 0, as_installer = 0;
};

// The archive file mapped read-only, as the installer's image maps its payload.
std::string_view map_archive(const std::wstring& path, unique_handle& mapping) {
    unique_file file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size)) return {};
    mapping.reset(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return {};
    const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    return view ? std::string_view(static_cast<const char*>(view), size.QuadPart) : std::string_view();
}

// Inflates the entry as the installer does, in the pieces it would (its
// segments, or the entry whole when it fits, or else as one stream), into
// `buffer` and hands each piece's size to `write`.
template <class Write>
Status copy_entry(const ZipArchive& archive, const ZipEntry& entry, PieceInflater& inflater,
                  std::vector<char>& buffer, Stopwatch& watch, Phases& phases, const Write& write) {
    if (!entry.segments.empty() && entry.segment_size <= buffer.size()) {
        for (std::size_t i = 0; i < entry.segments.size(); ++i) {
            auto crc = watch.time(phases.inflate_crc, [&] { return inflater.read_segment(entry, i, buffer.data()); });
            if (!crc) return failure(crc.error());
            if (auto written = write(segment_output_size(entry, i)); !written) return written;
        }
        return {};
    }
    if (entry.uncompressed_size <= buffer.size()) {
        auto crc = watch.time(phases.inflate_crc, [&] { return inflater.read_whole(entry, entry_data(archive, entry), buffer.data()); });
        if (!crc) return failure(crc.error());
        return write(static_cast<std::size_t>(entry.uncompressed_size));
    }
    auto stream = ZipEntryStream::open(archive, entry);
    if (!stream) return failure(stream.error());
    for (;;) {
        auto count = watch.time(phases.inflate_crc, [&] { return stream->read(buffer.data(), buffer.size()); });
        if (!count) return failure(count.error());
        if (*count == 0) return {};
        if (auto written = write(*count); !written) return written;
    }
}

Status extract_timed(const ZipArchive& archive, const std::wstring& dir, Phases& phases) {
    Stopwatch watch;
    PieceInflater inflater;
    std::vector<char> buffer(kExtractionChunkSize);
    std::wstring last_parent;
    for (std::size_t i = 0; i < archive.size(); ++i) {
        const ZipEntry& entry = archive.entry(i);
        const auto relative = enclosed_name(to_utf16(entry.name));
        if (!relative) continue;
        const std::wstring target = join_path(dir, *relative);
        std::optional<OutputFile> file;
        auto created = watch.time(phases.create, [&]() -> Status {
            const std::wstring parent = parent_directory(target);
            if (parent != last_parent) {
                if (auto made = create_directories(parent); !made) return made;
                last_parent = parent;
            }
            auto opened = OutputFile::create(target);
            if (!opened) return failure(opened.error());
            file.emplace(std::move(*opened));
            return {};
        });
        if (!created) return created;
        const auto write = [&](std::size_t count) {
            return watch.time(phases.write, [&] { return file->write(std::string_view(buffer.data(), count)); });
        };
        if (auto copied = copy_entry(archive, entry, inflater, buffer, watch, phases, write); !copied) return copied;
        watch.time(phases.close, [&] { file.reset(); });
    }
    return {};
}

}  // namespace
}  // namespace tessaly

int wmain(int argc, wchar_t** argv) {
    using namespace tessaly;
    if (argc != 4) {
        std::fputs("usage: extract_phases ARCHIVE SERIAL_DIR INSTALLER_DIR\n", stderr);
        return 2;
    }
    unique_handle mapping;
    const std::string_view bytes = map_archive(argv[1], mapping);
    auto archive = ZipArchive::open(bytes);
    if (!archive) {
        std::fprintf(stderr, "cannot open the archive: %s\n", archive.error().c_str());
        return 1;
    }
    Phases phases;
    Stopwatch watch;
    const Status result = watch.time(phases.total, [&] {
        return extract_timed(*archive, argv[2], phases);
    });
    const Status installed = watch.time(phases.as_installer, [&] {
        if (auto made = create_directories(argv[3]); !made) return made;
        return extract_archive(bytes, argv[3], [](std::uint8_t, std::string_view) {});
    });
    for (const Status& status : {result, installed}) {
        if (!status) {
            std::fprintf(stderr, "%s\n", status.error().c_str());
            return 1;
        }
    }
    std::printf(
        "{\"create\": %.4f, \"inflate_crc\": %.4f, \"write\": %.4f, \"close\": %.4f, \"total\": %.4f, "
        "\"as_installer\": %.4f}\n",
        phases.create, phases.inflate_crc, phases.write, phases.close, phases.total, phases.as_installer);
    return 0;
}
