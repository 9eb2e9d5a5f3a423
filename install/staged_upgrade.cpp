#include "install/staged_upgrade.h"

#include <windows.h>

#include <algorithm>
#include <unordered_set>

#include "archive/enclosed_name.h"
#include "install/extract.h"
#include "install/file_swap.h"
#include "install/folder_tree.h"
#include "install/payload_tree.h"
#include "platform/comparison_key.h"
#include "platform/directory_listing.h"
#include "platform/entry_handle.h"
#include "platform/error_kind.h"
#include "platform/error_text.h"
#include "platform/long_path.h"
#include "platform/path_changes.h"
#include "platform/path_components.h"
#include "platform/text.h"
#include "platform/tree_removal.h"
#include "product/product.h"

namespace tessaly {
namespace {

struct WorkFolders {
    std::wstring staging;
    std::wstring backup;
    std::wstring obsolete;  // the backup of a finished swap, no longer needed
};

// Numbered names a working folder takes when something that the installer
// must not or cannot remove has its own name: a link (under Wine neither
// removed nor renamed without moving what it leads to), or a leftover that
// another program holds. Each run tries to remove what it finds at all of them.
constexpr int kNameChoices = 8;

std::vector<std::wstring> name_choices(const std::wstring& install_dir, std::wstring_view name) {
    std::vector<std::wstring> choices{join_path(install_dir, name)};
    for (int number = 2; number <= kNameChoices; ++number) {
        choices.push_back(join_path(install_dir, std::wstring(name) + L'-' + decimal_text(number)));
    }
    return choices;
}

enum class Occupant {
    Nothing,
    OwnFolder,  // a real folder, which only the installer makes at these names
    Other,      // a file, a link, or what cannot be told apart from a link
};

// What is at the path, looked at as itself.
Occupant occupant_of(const std::wstring& path) {
    auto entry = EntryHandle::open_itself(extended_length_path(path), EntryHandle::Purpose::Delete);
    if (!entry) return is_missing(entry.error()) ? Occupant::Nothing : Occupant::Other;
    const auto attributes = entry->attributes();
    if (!attributes || !attributes->is_directory() || entry->is_link(*attributes)) return Occupant::Other;
    return Occupant::OwnFolder;
}

// Makes a new, empty working folder at the first of the name's choices where
// nothing is. Only the creation tells for sure: under Wine a link that leads
// nowhere is neither listed nor opened, yet takes the name.
Result<std::wstring> make_work_folder(const std::wstring& install_dir, std::wstring_view name) {
    const auto choices = name_choices(install_dir, name);
    Error last = system_error_text(ERROR_ALREADY_EXISTS);
    for (const std::wstring& choice : choices) {
        if (occupant_of(choice) != Occupant::Nothing) continue;
        auto made = create_directory(extended_length_path(choice));
        if (made) return choice;
        last = std::move(made.error());
    }
    return failure(file_error("Cannot create directory", choices.front(), last));
}

// The staging and backup folders, made empty, and a free name for the obsolete
// folder (made and removed again: the swap's last step renames the backup to it).
Result<WorkFolders> make_work_folders(const std::wstring& install_dir) {
    WorkFolders folders;
    auto staging = make_work_folder(install_dir, product::kStagingFolderName);
    if (!staging) return failure(staging.error());
    folders.staging = std::move(*staging);
    auto backup = make_work_folder(install_dir, product::kBackupFolderName);
    if (!backup) {
        (void)remove_tree(folders.staging);
        return failure(backup.error());
    }
    folders.backup = std::move(*backup);
    auto obsolete = make_work_folder(install_dir, product::kObsoleteFolderName);
    if (!obsolete) {
        (void)remove_tree(folders.staging);
        (void)remove_tree(folders.backup);
        return failure(obsolete.error());
    }
    folders.obsolete = std::move(*obsolete);
    (void)remove_tree(folders.obsolete);
    return folders;
}


// The extraction names the files it writes in the staging folder; the player
// knows them by the names they get in the install directory.
Error named_as_installed(Error message, const std::wstring& install_dir, const std::wstring& staging) {
    const std::string staged = to_utf8(join_path(staging, L""));
    if (const std::size_t at = message.find(staged); at != std::string::npos) {
        message.replace(at, staged.size(), to_utf8(join_path(install_dir, L"")));
    }
    return message;
}

// Succeeds when the entry is itself, not a link that the system follows when it
// moves it (under Wine a link to a file looks like that file, and moving it
// moves what it leads to); else fails with why. An earlier folder that went to
// the backup whole was not checked entry by entry, so whatever comes out of it
// one by one is.
Status check_itself(const std::wstring& path) {
    auto entry = EntryHandle::open_itself(extended_length_path(path), EntryHandle::Purpose::Read);
    if (!entry) return failure(entry.error());
    return {};
}

// Moves `from` to `to` when nothing is there, making the folders on the way.
bool move_to_free_place(const std::wstring& from, const std::wstring& to) {
    (void)create_directories(extended_length_path(parent_directory(to)));
    return static_cast<bool>(rename_without_replacing(extended_length_path(from), extended_length_path(to)));
}

// Moves whatever below `root` the payload does not name back to its place in
// the install directory (`prefix` is where `root`'s entries belong below it),
// never over anything there. With `kept`, what cannot go back goes to the
// kept-files folder and is told there; links stay, for the removal to take as
// themselves. False when anything of the player's is still below `root`.
bool bring_back_strays_of(const std::wstring& root, const std::wstring& prefix, const std::wstring& install_dir,
                          const PayloadKeys& payload_keys, KeptFiles* kept) {
    const auto entries = entries_below(root);
    if (!entries) return false;
    bool all_back = true;
    std::vector<std::wstring> moved_folders;  // with a trailing '\': what they hold came along
    for (const TreeEntry& entry : *entries) {
        const bool inside_moved = std::ranges::any_of(
            moved_folders, [&](const std::wstring& folder) { return entry.relative.starts_with(folder); });
        const std::wstring relative = prefix.empty() ? entry.relative : prefix + L'\\' + entry.relative;
        if (inside_moved || entry.link || payload_keys.contains(comparison_key(relative))) continue;
        const std::wstring source = join_path(root, entry.relative);
        if (!entry.folder && !check_itself(source)) {
            all_back = false;
            continue;
        }
        bool moved = move_to_free_place(source, join_path(install_dir, relative));
        if (moved && kept) kept->returned.push_back(relative);
        if (!moved && kept && !entry.folder) {
            moved = move_to_free_place(source, join_path(join_path(install_dir, kKeptFilesFolderName), relative));
            if (moved) kept->set_aside.push_back(relative);
        }
        if (moved && entry.folder) moved_folders.push_back(entry.relative + L'\\');
        // A folder that cannot move whole has its entries tried one by one.
        if (!moved && !entry.folder) all_back = false;
    }
    return all_back;
}

// Each backed-up file the payload names goes back over whatever the swap had
// put in its place; anything else is the player's, and stays for
// bring_back_strays_of, which never moves it over anything.
Status restore_backup(const std::wstring& install_dir, const std::wstring& backup, const PayloadKeys& payload_keys) {
    auto saved = entries_below(backup);
    if (!saved) return failure(saved.error());
    for (const TreeEntry& entry : *saved) {
        const std::wstring target = join_path(install_dir, entry.relative);
        if (entry.folder) {
            if (auto made = create_directories(extended_length_path(target)); !made) {
                return failure(file_error("Cannot restore directory", target, made.error()));
            }
        } else if (auto itself = check_itself(join_path(backup, entry.relative)); !itself) {
            return failure(file_error("Cannot restore file", target, itself.error()));
        } else if (!payload_keys.contains(comparison_key(entry.relative))) {
            continue;  // the player's: brought back with the strays
        } else if (auto moved = move_with_retries(join_path(backup, entry.relative), target); !moved) {
            return failure(file_error("Cannot restore file", target, moved.error()));
        }
    }
    return {};
}

// Adds the keys of the folders above `relative` that `seen` does not hold yet
// (by spelling: the names of one folder share it, and so the folders above it).
void add_folders_above(const std::wstring& relative, std::unordered_set<std::wstring>& seen,
                       std::unordered_set<std::string>& folders) {
    for (std::wstring folder = parent_directory(relative); !folder.empty(); folder = parent_directory(folder)) {
        if (!seen.insert(folder).second) return;
        folders.insert(comparison_key(folder));
    }
}

// The folders that hold files the upgrade leaves as they are (the payload's
// files it does not write), and the folders above them.
std::unordered_set<std::string> folders_keeping(const PayloadArchive& archive, const std::vector<std::size_t>& written) {
    std::vector<bool> is_written(archive.size(), false);
    for (const std::size_t i : written) is_written[i] = true;
    std::unordered_set<std::wstring> seen;
    std::unordered_set<std::string> folders;
    for (std::size_t i = 0; i < archive.size(); ++i) {
        if (is_written[i]) continue;
        if (const auto relative = enclosed_relative_path(to_utf16(archive.entry(i).name))) {
            add_folders_above(*relative, seen, folders);
        }
    }
    return folders;
}

// Moves the dropped files aside and the staged files in. A failure undoes every
// move; only when that worked is the backup removed, else it stays for the
// next run to put back. The value is what is left to remove once the swap is done.
Result<WorkFolderRemoval> swap_in_staged(const std::wstring& install_dir, const WorkFolders& folders,
                                         const std::vector<TreeEntry>& staged, const std::vector<std::wstring>& dropped,
                                         const std::unordered_set<std::string>& new_folders,
                                         const std::unordered_set<std::string>& keeping, PayloadKeys payload_keys) {
    FileSwap swap(install_dir, folders.staging, folders.backup);
    Status swapped = swap.set_aside(dropped, new_folders);
    if (swapped) swapped = swap.swap_in(staged, keeping);
    // Renaming the backup folder is the one step that marks the swap as done.
    if (swapped) {
        if (auto done = move_with_retries(folders.backup, folders.obsolete); !done) {
            swapped = failure(file_error("Cannot finish replacing the earlier installation", folders.backup,
                                         done.error()));
        }
    }
    if (!swapped) {
        if (swap.roll_back()) (void)remove_tree(folders.backup);
        (void)remove_tree(folders.staging);
        return failure(swapped.error());
    }
    return WorkFolderRemoval{.folders = {folders.staging, folders.obsolete},
                             .install_dir = install_dir,
                             .obsolete = folders.obsolete,
                             .replaced_folders = swap.replaced_folders(),
                             .payload_keys = std::move(payload_keys)};
}

}  // namespace

PayloadShape payload_shape(const PayloadArchive& archive) {
    PayloadShape shape;
    std::unordered_set<std::wstring> seen;
    for (std::size_t i = 0; i < archive.size(); ++i) {
        const std::string& name = archive.entry(i).name;
        const auto relative = enclosed_relative_path(to_utf16(name));
        if (!relative || relative->empty()) continue;
        std::string key = comparison_key(*relative);
        if (names_a_folder(name)) shape.folders.insert(key);
        shape.keys.insert(std::move(key));
        add_folders_above(*relative, seen, shape.folders);
    }
    shape.keys.insert(shape.folders.begin(), shape.folders.end());
    return shape;
}

std::optional<std::string> kept_files_notice(const std::wstring& install_dir, const KeptFiles& kept) {
    if (kept.returned.empty() && kept.set_aside.empty()) return std::nullopt;
    std::string notice = "上次安装留下的文件已找回：";
    if (!kept.returned.empty()) notice += std::to_string(kept.returned.size()) + " 个已放回原处";
    if (!kept.returned.empty() && !kept.set_aside.empty()) notice += "，";
    if (!kept.set_aside.empty()) {
        notice += std::to_string(kept.set_aside.size()) + " 个无法放回原处，已移到“" +
                  to_utf8(join_path(install_dir, kKeptFilesFolderName)) + "”";
    }
    notice += "。";
    return notice;
}

Result<KeptFiles> recover_interrupted_upgrade(const std::wstring& install_dir, const PayloadKeys& payload_keys) {
    KeptFiles kept;
    // One listing tells which of the working folders' names are taken at all;
    // each of those is then looked at as itself. Under Wine a link that leads
    // nowhere is neither listed nor opened: it counts as nothing either way.
    const auto listing = list_directory(install_dir);
    std::unordered_set<std::string> listed;
    if (listing) {
        for (const DirectoryEntry& entry : listing->entries) listed.insert(comparison_key(entry.name));
    }
    const bool complete = listing && !listing->entry_error;
    auto occupant = [&](const std::wstring& path) {
        if (complete && !listed.contains(comparison_key(final_name(path).value_or(L"")))) return Occupant::Nothing;
        return occupant_of(path);
    };
    // An unfinished swap's backup holds earlier files: they go back over what the swap had put in their places.
    for (const std::wstring& backup : name_choices(install_dir, product::kBackupFolderName)) {
        if (occupant(backup) != Occupant::OwnFolder) continue;
        if (auto restored = restore_backup(install_dir, backup, payload_keys); !restored) {
            return failure(restored.error());
        }
    }
    for (std::wstring_view name : {product::kBackupFolderName, product::kStagingFolderName, product::kObsoleteFolderName}) {
        for (const std::wstring& leftover : name_choices(install_dir, name)) {
            const Occupant found = occupant(leftover);
            if (found == Occupant::Nothing) continue;
            // Whatever cannot go stays for a later run, under a name the next working folder does not take.
            if (found == Occupant::OwnFolder && !bring_back_strays_of(leftover, {}, install_dir, payload_keys, &kept)) {
                continue;
            }
            (void)remove_tree(leftover);
        }
    }
    return kept;
}

bool WorkFolderRemoval::bring_back_strays() const {
    bool all_back = true;
    for (const std::wstring& replaced : replaced_folders) {
        all_back &= bring_back_strays_of(join_path(obsolete, replaced), replaced, install_dir, payload_keys, nullptr);
    }
    return all_back;
}

void WorkFolderRemoval::run() const {
    const bool all_back = bring_back_strays();
    for (const std::wstring& folder : folders) {
        if (folder != obsolete || all_back) (void)remove_tree(folder);
    }
}

UpgradeChanges every_entry_of(const PayloadArchive& archive) {
    UpgradeChanges changes;
    changes.written.reserve(archive.size());
    for (std::size_t i = 0; i < archive.size(); ++i) changes.written.push_back(i);
    return changes;
}

Result<WorkFolderRemoval> extract_over_earlier_install(const PayloadArchive& archive, const UpgradeChanges& changes,
                                                       const std::wstring& install_dir, const ProgressSink& progress) {
    return extract_over_earlier_install(archive, payload_shape(archive), changes, install_dir, progress);
}

Result<WorkFolderRemoval> extract_over_earlier_install(const PayloadArchive& archive, const PayloadShape& shape,
                                                       const UpgradeChanges& changes, const std::wstring& install_dir,
                                                       const ProgressSink& progress) {
    auto made = make_work_folders(install_dir);
    if (!made) return failure(made.error());
    const WorkFolders& folders = *made;
    if (auto extracted = extract_chosen_entries(archive, changes.written, folders.staging, progress); !extracted) {
        (void)remove_tree(folders.staging);
        (void)remove_tree(folders.backup);
        return failure(named_as_installed(extracted.error(), install_dir, folders.staging));
    }
    std::vector<std::string> written_names;
    written_names.reserve(changes.written.size());
    for (const std::size_t i : changes.written) written_names.push_back(archive.entry(i).name);
    return swap_in_staged(install_dir, folders, payload_tree(written_names), changes.dropped, shape.folders,
                          folders_keeping(archive, changes.written), shape.keys);
}

}  // namespace tessaly
