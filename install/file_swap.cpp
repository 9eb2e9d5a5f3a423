#include "install/file_swap.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ranges>
#include <unordered_map>

#include "install/swap_move_hook.h"
#include "platform/comparison_key.h"
#include "platform/directory_listing.h"
#include "platform/entry_handle.h"
#include "platform/error_kind.h"
#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/long_path.h"
#include "platform/path_changes.h"
#include "platform/path_components.h"
#include "platform/path_queries.h"

namespace tessaly {
namespace {


constexpr std::string_view kLinkInTheWay =
    "a link to another location is in the way, and nothing is changed through a link";
constexpr std::string_view kFolderLinkInTheWay =
    "the folder is a link to another location, and the installer writes nothing through a link";

// How many entries after `at` lie below the folder at `at`: the listing puts
// each folder's contents right after it.
std::size_t contents_count(const std::vector<TreeEntry>& entries, std::size_t at) {
    const std::wstring prefix = entries[at].relative + L'\\';
    std::size_t end = at + 1;
    while (end < entries.size() && entries[end].relative.starts_with(prefix)) ++end;
    return end - at - 1;
}

// Whether every entry below the earlier folder has a staged entry of its kind
// by the same name (as Windows compares names), and none is a link: then the
// new folder replaces the earlier one whole and nothing of the player's is lost.
bool replaces_whole(const std::vector<TreeEntry>& earlier, std::span<const TreeEntry> staged, std::size_t prefix) {
    std::unordered_map<std::string, bool> staged_kinds;
    for (const TreeEntry& entry : staged) staged_kinds.emplace(comparison_key(entry.relative.substr(prefix)), entry.folder);
    for (const TreeEntry& entry : earlier) {
        if (entry.link) return false;
        const auto found = staged_kinds.find(comparison_key(entry.relative));
        if (found == staged_kinds.end() || found->second != entry.folder) return false;
    }
    return true;
}

}  // namespace

Status move_with_retries(const std::wstring& from, const std::wstring& to) {
    const std::wstring source = extended_length_path(from);
    const std::wstring target = extended_length_path(to);
    return retry_while_held([&] { return rename_replacing(source, target); });
}

FileSwap::FileSwap(std::wstring install_dir, std::wstring staging, std::wstring backup)
    : install_dir_(std::move(install_dir)),
      staging_(std::move(staging)),
      backup_(std::move(backup)) {}

namespace {

// Closes the folders a swap step opened when the step ends.
class ClosingFolders {
public:
    explicit ClosingFolders(std::function<void()> close) : close_(std::move(close)) {}
    ClosingFolders(const ClosingFolders&) = delete;
    ~ClosingFolders() { close_(); }

private:
    std::function<void()> close_;
};

}  // namespace

Status FileSwap::swap_in(const std::vector<TreeEntry>& staged, const std::unordered_set<std::string>& keeping) {
    const ClosingFolders closing([this] { opened_folders_.clear(); });
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const TreeEntry& entry = staged[i];
        if (!entry.folder) {
            if (auto placed = replace_file(entry.relative); !placed) return placed;
            continue;
        }
        const std::size_t contents = contents_count(staged, i);
        Result<bool> whole = false;
        if (!keeping.contains(comparison_key(entry.relative))) {
            whole = move_whole_folder(entry.relative, std::span(staged).subspan(i + 1, contents));
        }
        if (!whole) return failure(whole.error());
        if (*whole) {
            i += contents;
        } else if (auto placed = ensure_folder(entry.relative); !placed) {
            return placed;
        }
    }
    return {};
}

bool FileSwap::roll_back() {
    bool whole = true;
    for (const Step& step : std::views::reverse(steps_)) {
        if (step.removed_folder) {
            if (!create_directory(extended_length_path(step.from))) whole = false;
        } else if (step.to.empty()) {
            // Only a folder left empty goes; one that still holds something says so below.
            (void)remove_directory(extended_length_path(step.from));
        } else if (!move_with_retries(step.to, step.from)) {
            whole = false;
        }
    }
    steps_.clear();
    return whole;
}

// Moves the staged folder into place as a whole when nothing is there, or when
// the earlier folder there is a real folder that it replaces whole (which goes
// to the backup folder first). False when the folder is to be filled one entry
// at a time, as it is when a whole move fails: on Windows a folder does not move
// while anything holds a file in it, and one entry at a time then retries and
// names the file that stays held.
Result<bool> FileSwap::move_whole_folder(const std::wstring& relative, std::span<const TreeEntry> staged_contents) {
    const std::wstring target = join_path(install_dir_, relative);
    const std::wstring staged = join_path(staging_, relative);
    const auto kind = path_kind(extended_length_path(target));
    if (!kind) return false;
    if (*kind == PathKind::Missing) return move_once(staged, target);

    // A folder whose stored name differs in case keeps it: it is filled entry by entry.
    const auto stored = stored_entry(extended_length_path(target));
    if (!stored || stored->name != final_name(relative).value_or(L"") || !stored->attributes.is_directory() ||
        stored->attributes.is_reparse_point()) {
        return false;
    }
    const auto earlier = entries_below_unordered(target);
    if (!earlier || !replaces_whole(*earlier, staged_contents, relative.size() + 1)) return false;
    if (auto made = ensure_backup_folder(parent_directory(relative)); !made) {
        return failure(file_error("Cannot replace existing file", target, made.error()));
    }
    if (!move_once(target, join_path(backup_, relative))) return false;
    replaced_folders_.push_back(relative);
    if (auto moved = move(staged, target); !moved) {
        return failure(file_error("Cannot replace existing file", target, moved.error()));
    }
    return true;
}

// A folder of the install directory, created when missing; never a link.
// Mostly it is there already, holding files that the upgrade keeps: a look at
// it costs a tenth of a refused creation under Wine.
Status FileSwap::ensure_folder(const std::wstring& relative) {
    const std::wstring folder = join_path(install_dir_, relative);
    const std::wstring system_path = extended_length_path(folder);
    if (const auto there = file_attributes(system_path); there && there->is_directory() && !there->is_reparse_point()) {
        return {};
    }
    if (auto made = create_directory(system_path)) {
        steps_.push_back({folder, {}});
        return {};
    } else {
        const auto existing = file_attributes(system_path);
        if (existing && existing->is_reparse_point()) {
            return failure(file_error("Cannot create directory", folder, kFolderLinkInTheWay));
        }
        if (!existing || !existing->is_directory()) {
            return failure(file_error("Cannot create directory", folder, made.error()));
        }
    }
    return {};
}

Status FileSwap::replace_file(const std::wstring& relative) {
    const std::wstring target = join_path(install_dir_, relative);
    // A folder where the new file goes stays, and the move below says why it cannot.
    if (path_kind(extended_length_path(target)) == PathKind::File) {
        if (auto aside = move_aside(relative); !aside) {
            return failure(file_error("Cannot replace existing file", target, aside.error()));
        }
    }
    if (auto moved = move(join_path(staging_, relative), target); !moved) {
        return failure(file_error("Cannot replace existing file", target, moved.error()));
    }
    return {};
}

Status FileSwap::set_aside(const std::vector<std::wstring>& dropped,
                           const std::unordered_set<std::string>& kept_folders) {
    {
        // Closed before the emptied folders go: an open folder is not removed.
        const ClosingFolders closing([this] { opened_folders_.clear(); });
        for (const std::wstring& relative : dropped) {
            if (auto moved = set_aside_file(relative); !moved) return moved;
        }
    }
    remove_emptied_folders(dropped, kept_folders);
    return {};
}

Status FileSwap::set_aside_file(const std::wstring& relative) {
    const std::wstring target = join_path(install_dir_, relative);
    if (path_kind(extended_length_path(target)) != PathKind::File) return {};
    if (auto aside = move_aside(relative); !aside) {
        // A link by that name is not the file the install placed: it stays as it is.
        if (aside.error().code() == kLinkNotFollowedCode) return {};
        return failure(file_error("Cannot replace existing file", target, aside.error()));
    }
    return {};
}

// Deepest first, so that a folder emptied by the removal of the one it held goes too.
void FileSwap::remove_emptied_folders(const std::vector<std::wstring>& dropped,
                                      const std::unordered_set<std::string>& kept_folders) {
    std::map<std::size_t, std::vector<std::wstring>, std::greater<>> by_depth;
    std::unordered_set<std::string> seen;
    for (const std::wstring& relative : dropped) {
        for (std::wstring folder = parent_directory(relative); !folder.empty(); folder = parent_directory(folder)) {
            if (!seen.insert(comparison_key(folder)).second) break;
            by_depth[static_cast<std::size_t>(std::ranges::count(folder, L'\\'))].push_back(folder);
        }
    }
    for (const auto& [depth, folders] : by_depth) {
        for (const std::wstring& relative : folders) {
            if (kept_folders.contains(comparison_key(relative))) continue;
            const std::wstring folder = join_path(install_dir_, relative);
            const auto attributes = file_attributes(extended_length_path(folder));
            // A player's file in it keeps it; so does a link, which is never touched.
            if (!attributes || !attributes->is_directory() || attributes->is_reparse_point()) continue;
            if (!remove_directory(extended_length_path(folder))) continue;
            steps_.push_back({folder, {}, true});
        }
    }
}

Status FileSwap::ensure_backup_folder(const std::wstring& relative) {
    if (relative.empty() || backup_folders_.contains(relative)) return {};
    if (auto made = create_directories(extended_length_path(join_path(backup_, relative))); !made) return made;
    backup_folders_.insert(relative);
    return {};
}

// Moves the file into the backup folder through the handles of the two folders,
// as itself: Wine shows a link to a file as that file, and a move by name would
// move what it leads to; only where the opened entry lies tells them apart.
// Half the system calls of a check by name and a move by name.
Status FileSwap::move_aside(const std::wstring& relative) {
    const std::wstring parent = parent_directory(relative);
    if (auto made = ensure_backup_folder(parent); !made) return made;
    const std::wstring name(final_name(relative).value_or(L""));
    auto moved = retry_while_held([&]() -> Status {
        std::wstring location;
        auto folder = opened_folder(parent.empty() ? install_dir_ : join_path(install_dir_, parent), &location);
        if (!folder) return failure(folder.error());
        auto backup = opened_folder(parent.empty() ? backup_ : join_path(backup_, parent));
        if (!backup) return failure(backup.error());
        auto file = (*folder)->open_entry({name, FileAttributes{FILE_ATTRIBUTE_NORMAL}}, EntryHandle::Purpose::Delete);
        if (!file) return failure(file.error());
        auto at = file->location();
        if (!at) return failure(at.error());
        if (!same_comparison_key(*at, join_path(location, name))) return failure(Error(kLinkInTheWay, kLinkNotFollowedCode));
        return file->move_into(**backup, name);
    });
    if (!moved) return moved;
    record_move(join_path(install_dir_, relative), join_path(backup_, relative));
    return {};
}

// The folder at the path, opened once for the step under way; `location`, when
// asked for, is where it really is (asked of the system once too).
Result<const EntryHandle*> FileSwap::opened_folder(const std::wstring& path, std::wstring* location) {
    auto known = opened_folders_.find(path);
    if (known == opened_folders_.end()) {
        auto folder = EntryHandle::open_folder(extended_length_path(path));
        if (!folder) return failure(folder.error());
        known = opened_folders_.emplace(path, OpenedFolder{std::move(*folder), std::nullopt}).first;
    }
    OpenedFolder& opened = known->second;
    if (location) {
        if (!opened.location) {
            auto where = opened.handle.location();
            if (!where) return failure(where.error());
            opened.location = std::move(*where);
        }
        *location = *opened.location;
    }
    return &opened.handle;
}

Status FileSwap::move(const std::wstring& from, const std::wstring& to) {
    if (auto moved = move_with_retries(from, to); !moved) return moved;
    record_move(from, to);
    return {};
}

bool FileSwap::move_once(const std::wstring& from, const std::wstring& to) {
    if (!rename_replacing(extended_length_path(from), extended_length_path(to))) return false;
    record_move(from, to);
    return true;
}

void FileSwap::record_move(const std::wstring& from, const std::wstring& to) {
    steps_.push_back({from, to});
    after_swap_move(++moves_);
}

}  // namespace tessaly
