#pragma once
// Unpacking the product's payload archive (either format) into the install directory.
#include <string>
#include <string_view>
#include <vector>

#include "archive/payload_archive.h"
#include "install/progress.h"
#include "platform/result.h"

namespace tessaly {

// Extracts every entry of the archive into the directory, which must exist, in
// archive order: parents are created, existing files (read-only ones too) are
// replaced, and each entry streams through a fixed-size buffer. Entries whose
// names would leave the directory are skipped silently. Reports 8 before it
// reads the archive and 10 to 76 after each entry it writes. The archive's
// whole structure is checked before the first file is written.
Status extract_archive(std::string_view archive_bytes, const std::wstring& install_dir, const ProgressSink& progress);

// The same for an archive already opened and checked by open_checked_archive()
// or open_embedded_payload(): the install's payload.
Status extract_checked_archive(const PayloadArchive& archive, const std::wstring& install_dir,
                               const ProgressSink& progress);

// The same for the chosen entries alone (archive positions, in archive order):
// what an upgrade writes when most files stay. The events count the chosen
// entries only, so that they still run from 10 to 76.
Status extract_chosen_entries(const PayloadArchive& archive, const std::vector<std::size_t>& chosen,
                              const std::wstring& install_dir, const ProgressSink& progress);

}  // namespace tessaly
