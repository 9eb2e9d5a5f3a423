#include "install/extract.h"

#include <algorithm>
#include <vector>

#include "install/enclosed_name.h"
#include "install/inflate_pipeline.h"
#include "install/payload_resource.h"
#include "install/zip_reader.h"
#include "paths/path_components.h"
#include "platform/error_text.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/resources.h"
#include "platform/text.h"

namespace tessaly {
namespace {

// For the entries below the overlap threshold: large enough that the per-call
// cost of the file system vanishes, small enough to keep the installer's memory
// flat whatever the payload holds.
constexpr std::size_t kCopyBufferSize = 256 * 1024;

bool is_directory_entry(std::string_view name) { return name.ends_with('/') || name.ends_with('\\'); }

std::uint8_t entry_percent(std::size_t index, std::size_t count) {
    const std::size_t percent = 10 + 66 * (index + 1) / std::max<std::size_t>(count, 1);
    return static_cast<std::uint8_t>(std::min<std::size_t>(percent, 76));
}

Status stream_entry(const ZipArchive& archive, const ZipEntry& entry, OutputFile& file, std::vector<char>& buffer) {
    auto stream = ZipEntryStream::open(archive, entry);
    if (!stream) return failure(stream.error());
    if (overlap_pays_off(entry.uncompressed_size)) {
        return copy_overlapped(*stream, [&file](std::string_view bytes) { return file.write(bytes); });
    }
    for (;;) {
        auto count = stream->read(buffer.data(), buffer.size());
        if (!count) return failure(count.error());
        if (*count == 0) return {};
        if (auto written = file.write(std::string_view(buffer.data(), *count)); !written) return written;
    }
}

// Creates each file's parent folder, remembering the last one: entries of one
// folder come one after another, and under Wine every create is a round trip
// to the server.
class ParentFolders {
public:
    Status ensure(const std::wstring& target) {
        const std::wstring parent = parent_directory(target);
        if (parent.empty() || parent == last_created_) return {};
        if (auto made = create_directories(parent); !made) {
            return failure(file_error("Cannot create directory", parent, made.error()));
        }
        last_created_ = parent;
        return {};
    }

private:
    std::wstring last_created_;
};

// The file created for writing in place of whatever file was there (read-only
// ones too). A fresh file takes one call; only when something is in the way
// is it looked at, cleared and deleted.
Result<OutputFile> create_replacing(const std::wstring& target) {
    if (auto fresh = OutputFile::create_new(target)) return fresh;
    // Unknown counts as something there: creating the file then says what is wrong.
    const auto existing = path_kind(target);
    if (existing != PathKind::Missing) {
        clear_readonly_attribute(target);
        // A directory stays; creating the file in its place then fails and says so.
        if (existing == PathKind::File) {
            if (auto deleted = delete_file(target); !deleted) {
                return failure(file_error("Cannot replace existing file", target, deleted.error()));
            }
        }
    }
    auto file = OutputFile::create(target);
    if (!file) return failure(file_error("Cannot write file", target, file.error()));
    return file;
}

// The copy buffer and the folders made so far, shared by the entries of one extraction.
struct ExtractionState {
    std::vector<char> buffer = std::vector<char>(kCopyBufferSize);
    ParentFolders folders;
};

Status extract_file(const ZipArchive& archive, const ZipEntry& entry, const std::wstring& target,
                    ExtractionState& state) {
    if (auto parent = state.folders.ensure(target); !parent) return parent;
    auto file = create_replacing(target);
    if (!file) return failure(file.error());
    if (auto copied = stream_entry(archive, entry, *file, state.buffer); !copied) {
        return failure(file_error("Cannot extract file", target, copied.error()));
    }
    return {};
}

}  // namespace

Status extract_archive(std::string_view archive_bytes, const std::wstring& install_dir, const ProgressSink& progress) {
    progress(8, "Reading embedded payload");
    auto archive = ZipArchive::open(archive_bytes);
    if (!archive) return failure("Invalid embedded payload: " + archive.error());

    ExtractionState state;
    const std::size_t count = archive->size();
    for (std::size_t i = 0; i < count; ++i) {
        const ZipEntry& entry = archive->entry(i);
        const auto relative = enclosed_name(to_utf16(entry.name));
        if (!relative) continue;
        const std::wstring target = join_path(install_dir, *relative);
        if (is_directory_entry(entry.name)) {
            if (auto made = create_directories(target); !made) {
                return failure(file_error("Cannot create directory", target, made.error()));
            }
        } else if (auto extracted = extract_file(*archive, entry, target, state); !extracted) {
            return extracted;
        }
        progress(entry_percent(i, count), "Extracting files");
    }
    return {};
}

Status extract_payload(const std::wstring& install_dir, const ProgressSink& progress) {
    const auto payload = embedded_data(IDR_PAYLOAD);
    if (!payload) {
        progress(8, "Reading embedded payload");
        return failure("Invalid embedded payload: the installer carries no payload");
    }
    return extract_archive(*payload, install_dir, progress);
}

}  // namespace tessaly
