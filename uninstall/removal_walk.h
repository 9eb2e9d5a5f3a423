#pragma once
// Deleting a folder's content without ever leaving the folder, through the one
// removal of a tree (platform/tree_removal.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tree_removal.h"

namespace tessaly {

// Deletes every entry inside the folder, depth first in listing order, read-only
// ones too; an entry of the folder itself named `remove_last` (as Windows
// compares names) goes after all others, and only when the folder, listed
// again, holds nothing else. `kept_file` (a canonical path), each of
// `more_kept_files` (the run's own files, such as its open log) and the folders
// that lead to them stay. The walk goes on past an entry that cannot be deleted
// and answers the first failure. A folder that does not exist has nothing to delete.
RemovalStatus remove_directory_contents(std::wstring_view directory, const std::optional<std::wstring>& kept_file,
                                        std::wstring_view remove_last = {},
                                        const std::vector<std::wstring>& more_kept_files = {});

}  // namespace tessaly
