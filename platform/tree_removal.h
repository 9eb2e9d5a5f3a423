#pragma once
// The one removal of a folder tree: install, upgrade, recovery and uninstall all
// remove through it. Each entry is opened relative to its folder's handle
// without following a link at its name, deleted through that same handle, and
// only when the file system places it inside the tree: a link is removed as
// itself where the system can do so, and otherwise stays and is reported like
// any entry that cannot be removed. The walk goes on past an entry that cannot
// go (a file another program holds) and answers the first failure.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/entry_handle.h"
#include "platform/result.h"

namespace tessaly {

struct RemovalError {
    std::string message;  // "{context}: {path} ({system error})", for the user
    Error system_error;   // the system error alone, with its code
};

using RemovalStatus = tl::expected<void, RemovalError>;

// Whether an entry of the top folder, by its stored name, goes only after all others.
using GoesLast = std::function<bool(std::wstring_view name)>;

// Deletes every entry inside the opened folder, depth first in listing order,
// read-only ones too. The entries for which `goes_last` holds go after all
// others, and only when the folder, listed again, holds nothing else: a delete
// the system accepted may still leave a name behind. `kept_locations` (as
// EntryHandle::location spells them) and the folders that lead to them stay.
RemovalStatus remove_folder_contents(const EntryHandle& folder, std::wstring_view folder_path,
                                     std::vector<std::wstring> kept_locations, const GoesLast& goes_last);

// Removes the entry at the path with all it holds: a folder, a file, or a link
// as the link itself. Nothing there is fine. Refuses, changing nothing, when the
// entry cannot be told to be itself rather than what a link there leads to.
RemovalStatus remove_tree(std::wstring_view path);

}  // namespace tessaly
