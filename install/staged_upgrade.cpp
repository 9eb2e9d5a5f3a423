#include "install/staged_upgrade.h"

#include "install/extract.h"
#include "install/file_swap.h"
#include "install/folder_tree.h"
#include "paths/path_components.h"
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
        } else if (auto moved = move_with_retries(join_path(backup, entry.relative), target); !moved) {
            return failure(file_error("Cannot restore file", target, moved.error()));
        }
    }
    return {};
}

// Moves the staged files in. A failure undoes every move; only when that worked
// is the backup removed, else it stays for the next run to put back. The value
// is the replaced files checked to be no links, by their names below the obsolete folder.
Result<std::vector<std::wstring>> swap_in_staged(const std::wstring& install_dir, const WorkFolders& folders) {
    auto staged = entries_below(folders.staging);
    if (!staged) return failure(staged.error());
    if (auto made = create_work_folder(folders.backup); !made) return failure(made.error());
    FileSwap swap(install_dir, folders.staging, folders.backup);
    Status swapped = swap.swap_in(*staged);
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
    std::vector<std::wstring> replaced;
    replaced.reserve(swap.checked_replaced_files().size());
    for (const std::wstring& relative : swap.checked_replaced_files()) {
        replaced.push_back(join_path(folders.obsolete, relative));
    }
    return replaced;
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

void WorkFolderRemoval::run() const {
    for (const std::wstring& file : plain_files) {
        const std::wstring system_path = extended_length_path(file);
        // A read-only file takes the way that clears the attribute first.
        if (!delete_file(system_path)) (void)delete_entry_itself(system_path);
    }
    for (const std::wstring& folder : folders) (void)remove_tree(folder);
}

Result<WorkFolderRemoval> extract_over_earlier_install(const ZipArchive& archive, const std::wstring& install_dir,
                                                       const ProgressSink& progress) {
    const WorkFolders folders = work_folders(install_dir);
    if (auto made = create_work_folder(folders.staging); !made) return failure(made.error());
    if (auto extracted = extract_checked_archive(archive, folders.staging, progress); !extracted) {
        (void)remove_tree(folders.staging);
        return failure(named_as_installed(extracted.error(), install_dir, folders.staging));
    }
    auto replaced = swap_in_staged(install_dir, folders);
    if (!replaced) return failure(replaced.error());
    return WorkFolderRemoval{std::move(*replaced), {folders.staging, folders.obsolete}};
}

}  // namespace tessaly
