#pragma once
// Deleting a folder's content without ever leaving the folder: each entry is
// opened without following a link at its name and deleted through that handle,
// and only when the file system places it inside the folder. A link is removed
// as an entry where the system can do so without following it; otherwise it stays
// and is reported like any other entry that cannot be removed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace tessaly {

struct RemovalError {
    std::string message;       // "{context}: {path} ({system error})", for the user
    std::string system_error;  // the system error text alone
};

using RemovalStatus = tl::expected<void, RemovalError>;

// Deletes every entry inside the folder, depth first in listing order, read-only
// ones too; an entry of the folder itself named `remove_last` goes after all
// others, and only when the folder, listed again, holds nothing else.
// `kept_file` (a canonical path), each of `more_kept_files` (the run's own
// files, such as its open log) and the folders that lead to them stay. The walk
// goes on past an entry that cannot be deleted and answers the first failure.
// A folder that does not exist has nothing to delete.
RemovalStatus remove_directory_contents(std::wstring_view directory, const std::optional<std::wstring>& kept_file,
                                        std::wstring_view remove_last = {},
                                        const std::vector<std::wstring>& more_kept_files = {});

// Removes the folder with all its content, or the folder link itself.
RemovalStatus remove_directory_tree(std::wstring_view directory);

}  // namespace tessaly
