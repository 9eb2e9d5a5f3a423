#include "install/extract.h"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <unordered_set>
#include <vector>

#include "archive/enclosed_name.h"
#include "archive/parallel_extraction.h"
#include "archive/payload_archive.h"
#include "install/payload_names.h"
#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/long_path.h"
#include "platform/output_file.h"
#include "platform/path_changes.h"
#include "platform/path_components.h"
#include "platform/slim_lock.h"
#include "platform/text.h"

namespace tessaly {
namespace {

std::uint8_t entry_percent(std::size_t index, std::size_t count) {
    const std::size_t percent = 10 + 66 * (index + 1) / std::max<std::size_t>(count, 1);
    return static_cast<std::uint8_t>(std::min<std::size_t>(percent, 76));
}

// Creates the folders below the install directory one level at a time and
// never goes through a link or junction: whatever it leads to lies outside the
// install directory. Each folder is looked at once: entries of one folder come
// one after another, and under Wine every call is a round trip to the server.
// Both extraction threads ask for folders; one at a time is served.
class FoldersBelow {
public:
    explicit FoldersBelow(std::wstring install_dir) : install_dir_(std::move(install_dir)) {}

    // `relative` has its names joined by '\', without "." or "..".
    Status ensure(const std::wstring& relative) {
        std::lock_guard held(lock_);
        return ensure_held(relative);
    }


private:
    Status ensure_held(const std::wstring& relative) {
        if (relative.empty() || checked_.contains(relative)) return {};
        if (auto above = ensure_held(parent_directory(relative)); !above) return above;
        const std::wstring folder = join_path(install_dir_, relative);
        const std::wstring system_path = extended_length_path(folder);
        // A new folder takes one call; only what is already there is looked at.
        if (auto made = create_directory(system_path); !made) {
            const auto existing = file_attributes(system_path);
            if (existing && existing->is_reparse_point() && is_link(system_path)) {
                return failure(file_error("Cannot create directory", folder, kLinkInTheWay));
            }
            if (!existing || !existing->is_directory()) {
                return failure(file_error("Cannot create directory", folder, made.error()));
            }
        }
        checked_.insert(relative);
        return {};
    }

    static constexpr std::string_view kLinkInTheWay =
        "the folder is a link to another location, and the installer writes nothing through a link";
    std::wstring install_dir_;
    SlimLock lock_;
    std::unordered_set<std::wstring> checked_;  // under lock_
};

// The file created for writing in place of whatever file was there (read-only
// ones too). A fresh file takes one call; only when something is in the way
// is it looked at and deleted: a file or a link as itself, never what the
// link leads to. Nothing is ever opened through a link.
Result<OutputFile> create_replacing(const std::wstring& target) {
    const std::wstring system_path = extended_length_path(target);
    if (auto fresh = OutputFile::create_new(system_path)) return fresh;
    const auto existing = file_attributes(system_path);
    // A real directory stays; creating the file in its place then fails and says so.
    if (!existing || !existing->is_directory() || is_link(system_path)) {
        // Wine shows a link to a file as that file, and one that leads nowhere as
        // nothing at all: whatever is in the way goes, as itself.
        if (auto deleted = delete_entry_itself(system_path); !deleted && existing) {
            return failure(file_error("Cannot replace existing file", target, deleted.error()));
        }
    }
    auto file = OutputFile::create_new(system_path);
    if (!file) return failure(file_error("Cannot write file", target, file.error()));
    return file;
}

// An entry that lands in the install directory: its name with "." and ".." applied.
struct PlannedEntry {
    std::size_t index;  // in the archive
    std::wstring relative;
    std::size_t position;  // in the order of the progress events
};

// The chosen entries (ascending archive positions), without those whose names
// lead nowhere inside the install directory; progress counts them among themselves.
std::vector<PlannedEntry> plan_chosen_entries(const PayloadArchive& archive, const std::vector<std::size_t>& chosen) {
    std::vector<PlannedEntry> planned;
    planned.reserve(chosen.size());
    for (std::size_t position = 0; position < chosen.size(); ++position) {
        const std::size_t i = chosen[position];
        auto relative = enclosed_relative_path(to_utf16(archive.entry(i).name));
        if (!relative || relative->empty()) continue;
        planned.push_back({i, std::move(*relative), position});
    }
    return planned;
}

// The payload's entries put in place below the install directory, by both
// extraction threads, with one progress event for each entry in order.
class InstallTarget final : public ExtractionTarget {
public:
    InstallTarget(const std::wstring& install_dir, const std::vector<PlannedEntry>& planned, std::size_t count,
                  const ProgressSink& progress)
        : install_dir_(install_dir), planned_(planned), count_(count), progress_(progress), folders_(install_dir) {}

    Status make_folder(std::size_t index) override { return folders_.ensure(planned_[index].relative); }

    Result<OutputFile> create_file(std::size_t index) override {
        const std::wstring& relative = planned_[index].relative;
        if (auto parent = folders_.ensure(parent_directory(relative)); !parent) return failure(parent.error());
        return create_replacing(target(index));
    }

    Error copy_failed(std::size_t index, const Error& reason) override {
        return file_error("Cannot extract file", target(index), reason);
    }

    void in_place(std::size_t index) override {
        progress_(entry_percent(planned_[index].position, count_), "Extracting files");
    }

private:
    std::wstring target(std::size_t index) const { return join_path(install_dir_, planned_[index].relative); }

    const std::wstring& install_dir_;
    const std::vector<PlannedEntry>& planned_;
    const std::size_t count_;
    const ProgressSink& progress_;
    FoldersBelow folders_;
};

Status extract_planned(const PayloadArchive& archive, const std::vector<PlannedEntry>& planned, std::size_t count,
                       const std::wstring& install_dir, const ProgressSink& progress) {
    std::vector<std::size_t> chosen;
    chosen.reserve(planned.size());
    for (const PlannedEntry& entry : planned) chosen.push_back(entry.index);
    InstallTarget target(install_dir, planned, count, progress);
    return archive.extract(chosen, target);
}

Status extract_entries(const PayloadArchive& archive, const std::wstring& install_dir, const ProgressSink& progress) {
    std::vector<std::size_t> every(archive.size());
    std::iota(every.begin(), every.end(), std::size_t{0});
    return extract_planned(archive, plan_chosen_entries(archive, every), archive.size(), install_dir, progress);
}

}  // namespace

Status extract_archive(std::string_view archive_bytes, const std::wstring& install_dir, const ProgressSink& progress) {
    progress(8, "Reading embedded payload");
    auto archive = open_checked_archive(archive_bytes);
    if (!archive) return failure(archive.error());
    return extract_entries(*archive, install_dir, progress);
}

Status extract_checked_archive(const PayloadArchive& archive, const std::wstring& install_dir,
                               const ProgressSink& progress) {
    progress(8, "Reading embedded payload");
    return extract_entries(archive, install_dir, progress);
}

Status extract_chosen_entries(const PayloadArchive& archive, const std::vector<std::size_t>& chosen,
                              const std::wstring& install_dir, const ProgressSink& progress) {
    progress(8, "Reading embedded payload");
    return extract_planned(archive, plan_chosen_entries(archive, chosen), chosen.size(), install_dir, progress);
}

}  // namespace tessaly
