#pragma once
// An install over an earlier installation. The payload is extracted into a
// staging folder inside the install directory (the same volume, so that moving
// a file is a rename), and only once every entry is written and checked are
// the new files swapped in, each replaced file kept in a backup folder until
// the swap is done. A failed or interrupted upgrade leaves the earlier version whole.
#include <string>
#include <unordered_set>
#include <vector>

#include "install/progress.h"
#include "archive/zip_reader.h"
#include "platform/result.h"

namespace tessaly {

// Clears what an upgrade that was killed left behind: the files an unfinished
// swap had moved into the backup folder go back to their places first, then
// the staging, backup and obsolete folders are removed.
Status recover_interrupted_upgrade(const std::wstring& install_dir);

// The working folders of a finished swap (the replaced files, the emptied
// staging folder), for the install to remove while it goes on and after it has
// answered (TaskRuntime::linger), so that deleting the earlier files costs the
// upgrade no time. Whatever stays is removed by the next install.
struct WorkFolderRemoval {
    std::vector<std::wstring> plain_files = {};  // files, not links: each goes by one plain delete
    std::vector<std::wstring> folders = {};      // then these, with whatever they hold, each entry as itself
    // Earlier folders that went to `obsolete` whole because they held only what
    // the payload replaces. Anything in them the payload does not name arrived
    // while the swap looked (a file the player's programs wrote just then): it
    // goes back to its place first, and `obsolete` stays if it cannot.
    std::wstring install_dir = {};
    std::wstring obsolete = {};
    std::vector<std::wstring> replaced_folders = {};    // relative names
    std::unordered_set<std::string> payload_keys = {};  // comparison keys of the payload's relative names

    void run() const;

private:
    bool bring_back_strays() const;
};

// Extracts the archive into the staging folder, with the extraction's own
// events and checks, then swaps the new files in. On any failure the earlier
// files are back in place and the working folders are gone; after a swap, they
// are being removed.
Result<WorkFolderRemoval> extract_over_earlier_install(const ZipArchive& archive, const std::wstring& install_dir,
                                                       const ProgressSink& progress);

}  // namespace tessaly
