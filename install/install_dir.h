#pragma once
// The install directory before and after the payload goes in: whether it may be
// used, whether it can be written, the files of earlier builds, and the marker
// that proves the folder is the product's own.
#include <string>
#include <vector>

#include "platform/result.h"
#include "product/install_folder.h"

namespace tessaly {

// Whether the directory holds anything besides the run's own files (such as
// its open log), which are told by their file identity.
Result<bool> holds_entries_besides(const std::wstring& dir, const std::vector<std::wstring>& own_files);

// Accepts a safe location that is missing, empty, or already holds the product
// (its marker or one of its known files). The run's own files are not foreign.
Status inspect_install_dir(const InstallFolder& folder, const std::vector<std::wstring>& own_files = {});

// Creates the directory's missing ancestors and proves, with a file created and
// deleted again, that the directory (or, while it is missing, its parent) can be written.
Status prepare_install_dir(const std::wstring& dir);

// Deletes the executables of earlier builds, read-only ones too; failures are ignored.
void remove_legacy_files(const std::wstring& dir);

// Writes the ownership marker, replacing an earlier one (a link in its place
// is replaced as itself).
Status write_install_marker(const std::wstring& dir);

// Writes the marker into a directory that is still empty, before the first
// product file: an install stopped halfway (killed, a full disk) then leaves a
// folder that a retry and the uninstaller both accept as the product's own.
// A directory that holds anything is left to the marker written at the end.
Status mark_new_install_dir(const std::wstring& dir, const std::vector<std::wstring>& own_files = {});

}  // namespace tessaly
