#include "install/staged_upgrade.h"

#include <algorithm>

#include "install/extract.h"
#include "install/file_swap.h"
#include "install/folder_tree.h"
#include "install/payload_tree.h"
#include "paths/comparison_key.h"
#include "paths/path_components.h"
#include "platform/entry_handle.h"
#include "platform/entry_in_place.h"
#include "platform/error_text.h"
#include "platform/file_operations.h"
#include "platform/long_path.h"
#include "platform/text.h"
#include "product/product.h"

namespace tessaly {
namespace {

struct WorkFolders {
    std::wstring staging;
    std::wstring backup;
    std::wstring obsolete;  // the backup of a finished swap, no longer needed
};

WorkFolders work_folders(const std::wstring& install_dir) {
    return {join_path(install_dir, product::kStagingFolderName), join_path(install_dir, product::kBackupFolderName),
            join_path(install_dir, product::kObsoleteFolderName)};
}

bool exists(const std::wstring& path) {
    const auto kind = path_kind(extended_length_path(path));
    return !kind || *kind != PathKind::Missing;
}

Status create_work_folder(const std::wstring& folder) {
    if (auto made = create_directory(extended_length_path(folder)); !made) {
        return failure(file_error("Cannot create directory", folder, made.error()));
    }
    return {};
}

// The extraction names the files it writes in the staging folder; the player
// knows them by the names they get in the install directory.
std::string named_as_installed(std::string message, const std::wstring& install_dir, const std::wstring& staging) {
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

// Each backed-up file goes back over whatever the swap had put in its place.
Status restore_backup(const std::wstring& install_dir, const std::wstring& backup) {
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
        } else if (auto moved = move_with_retries(join_path(backup, entry.relative), target); !moved) {
            return failure(file_error("Cannot restore file", target, moved.error()));
        }
    }
    return {};
}

// Moves the staged files in. A failure undoes every move; only when that worked
// is the backup removed, else it stays for the next run to put back. The value
// is what is left to remove once the swap is done.
Result<WorkFolderRemoval> swap_in_staged(const std::wstring& install_dir, const WorkFolders& folders,
                                         const std::vector<TreeEntry>& staged) {
    if (auto made = create_work_folder(folders.backup); !made) return failure(made.error());
    FileSwap swap(install_dir, folders.staging, folders.backup);
    Status swapped = swap.swap_in(staged);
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
    WorkFolderRemoval removal{.folders = {folders.staging, folders.obsolete},
                              .install_dir = install_dir,
                              .obsolete = folders.obsolete,
                              .replaced_folders = swap.replaced_folders()};
    for (const std::wstring& relative : swap.checked_replaced_files()) {
        removal.plain_files.push_back(join_path(folders.obsolete, relative));
    }
    for (const TreeEntry& entry : staged) removal.payload_keys.insert(comparison_key(entry.relative));
    return removal;
}

}  // namespace

Status recover_interrupted_upgrade(const std::wstring& install_dir) {
    const WorkFolders folders = work_folders(install_dir);
    if (exists(folders.backup)) {
        if (auto restored = restore_backup(install_dir, folders.backup); !restored) return restored;
    }
    for (const std::wstring& folder : {folders.backup, folders.staging, folders.obsolete}) {
        if (auto removed = remove_tree(folder); !removed) return removed;
    }
    return {};
}

bool WorkFolderRemoval::bring_back_strays() const {
    bool all_back = true;
    for (const std::wstring& replaced : replaced_folders) {
        const std::wstring root = join_path(obsolete, replaced);
        const auto entries = entries_below(root);
        if (!entries) {
            all_back = false;
            continue;
        }
        std::vector<std::wstring> brought_folders;  // with a trailing '\': what they hold came along
        for (const TreeEntry& entry : *entries) {
            const bool inside_brought = std::ranges::any_of(
                brought_folders, [&](const std::wstring& folder) { return entry.relative.starts_with(folder); });
            const std::wstring relative = replaced + L'\\' + entry.relative;
            if (inside_brought || payload_keys.contains(comparison_key(relative))) continue;
            if (!entry.folder && !check_itself(join_path(root, entry.relative))) {
                all_back = false;
                continue;
            }
            const std::wstring target = join_path(install_dir, relative);
            (void)create_directories(extended_length_path(parent_directory(target)));
            if (!rename_without_replacing(extended_length_path(join_path(root, entry.relative)),
                                          extended_length_path(target))) {
                all_back = false;
            } else if (entry.folder) {
                brought_folders.push_back(entry.relative + L'\\');
            }
        }
    }
    return all_back;
}

void WorkFolderRemoval::run() const {
    const bool all_back = bring_back_strays();
    for (const std::wstring& file : plain_files) {
        const std::wstring system_path = extended_length_path(file);
        // A read-only file takes the way that clears the attribute first.
        if (!delete_file(system_path)) (void)delete_entry_itself(system_path);
    }
    for (const std::wstring& folder : folders) {
        if (folder != obsolete || all_back) (void)remove_tree(folder);
    }
}

Result<WorkFolderRemoval> extract_over_earlier_install(const ZipArchive& archive, const std::wstring& install_dir,
                                                       const ProgressSink& progress) {
    const WorkFolders folders = work_folders(install_dir);
    if (auto made = create_work_folder(folders.staging); !made) return failure(made.error());
    if (auto extracted = extract_checked_archive(archive, folders.staging, progress); !extracted) {
        (void)remove_tree(folders.staging);
        return failure(named_as_installed(extracted.error(), install_dir, folders.staging));
    }
    std::vector<std::string> names;
    names.reserve(archive.size());
    for (std::size_t i = 0; i < archive.size(); ++i) names.push_back(archive.entry(i).name);
    return swap_in_staged(install_dir, folders, payload_tree(names));
}

}  // namespace tessaly
