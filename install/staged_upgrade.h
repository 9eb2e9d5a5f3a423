#pragma once
// An install over an earlier installation. The payload is extracted into a
// staging folder inside the install directory (the same volume, so that moving
// a file is a rename), and only once every entry is written and checked are
// the new files swapped in, each replaced file kept in a backup folder until
// the swap is done. A failed or interrupted upgrade leaves the earlier version whole.
#include <string>

#include "install/progress.h"
#include "install/zip_reader.h"
#include "platform/result.h"

namespace tessaly {

// Clears what an upgrade that was killed left behind: the files an unfinished
// swap had moved into the backup folder go back to their places first, then
// the staging, backup and obsolete folders are removed.
Status recover_interrupted_upgrade(const std::wstring& install_dir);

// Extracts the archive into the staging folder, with the extraction's own
// events and checks, then swaps the new files in. On any failure the earlier
// files are back in place and the working folders are gone.
Status extract_over_earlier_install(const ZipArchive& archive, const std::wstring& install_dir,
                                    const ProgressSink& progress);

}  // namespace tessaly
