#pragma once
// An install over an earlier installation. The payload is extracted into a
// staging folder inside the install directory (the same volume, so that moving
// a file is a rename), and only once every entry is written and checked are
// the new files swapped in, each replaced file kept in a backup folder until
// the swap is done. A failed or interrupted upgrade leaves the earlier version whole.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive/payload_archive.h"
#include "install/folder_tree.h"
#include "install/progress.h"
#include "platform/result.h"

namespace tessaly {

// Comparison keys of the payload's relative names, folders included.
using PayloadKeys = std::unordered_set<std::string>;

// The payload's names as an upgrade compares them, derived once: the keys of
// every entry, and of every folder that the new version has.
struct PayloadShape {
    PayloadKeys keys;
    std::unordered_set<std::string> folders;
};
PayloadShape payload_shape(const PayloadArchive& archive);

// The visible folder of the install directory that takes a player's file found
// in a leftover working folder when its own place is taken.
inline constexpr std::wstring_view kKeptFilesFolderName = L"升级时保留的文件";

// A player's files that recovery found in leftover working folders (relative names).
struct KeptFiles {
    std::vector<std::wstring> returned;   // back in their places
    std::vector<std::wstring> set_aside;  // in the kept-files folder, under the same relative names
};

// What the run tells the player about kept files; nothing when there were none.
std::optional<std::string> kept_files_notice(const std::wstring& install_dir, const KeptFiles& kept);

// Clears what an earlier upgrade left behind. The files an unfinished swap had
// moved into a backup folder go back to their places first. Then, in every
// leftover working folder, whatever the payload does not name goes back to its
// place (never over anything), else to the kept-files folder, and the folder
// is removed. Anything else at a working folder's name (a file, or a link,
// which is never entered) is removed as itself. Removing is best effort: what
// stays (a file another program holds, a link the system cannot remove as
// itself) is left for a later run, and the next working folders take other
// names. Fails only when an unfinished swap's earlier files cannot go back.
Result<KeptFiles> recover_interrupted_upgrade(const std::wstring& install_dir, const PayloadKeys& payload_keys);

// The working folders of a finished swap (the replaced files, the emptied
// staging folder), for the install to remove while it goes on and after it has
// answered (TaskRuntime::linger), so that deleting the earlier files costs the
// upgrade no time. Whatever stays is removed by the next install.
struct WorkFolderRemoval {
    std::vector<std::wstring> folders = {};  // with whatever they hold, each entry as itself
    // Earlier folders that went to `obsolete` whole because they held only what
    // the payload replaces. Anything in them the payload does not name arrived
    // while the swap looked (a file the player's programs wrote just then): it
    // goes back to its place first, and `obsolete` stays if it cannot.
    std::wstring install_dir = {};
    std::wstring obsolete = {};
    std::vector<std::wstring> replaced_folders = {};    // relative names
    PayloadKeys payload_keys = {};

    void run() const;

private:
    bool bring_back_strays() const;
};

// What an upgrade changes: the entries it writes (archive positions, in
// archive order) and the earlier files it drops (relative names).
struct UpgradeChanges {
    std::vector<std::size_t> written;
    std::vector<std::wstring> dropped;
};

// Every entry of the archive written, nothing dropped: an upgrade without a record.
UpgradeChanges every_entry_of(const PayloadArchive& archive);

// Extracts the entries to write into the staging folder, with the
// extraction's own events and checks, then moves the dropped files into the
// backup folder (and removes the folders that this empties) and swaps the new
// files in. On any failure the earlier files are back in place and the
// working folders are gone; after a swap, they are being removed.
Result<WorkFolderRemoval> extract_over_earlier_install(const PayloadArchive& archive, const PayloadShape& shape,
                                                       const UpgradeChanges& changes, const std::wstring& install_dir,
                                                       const ProgressSink& progress);
Result<WorkFolderRemoval> extract_over_earlier_install(const PayloadArchive& archive, const UpgradeChanges& changes,
                                                       const std::wstring& install_dir, const ProgressSink& progress);

}  // namespace tessaly
