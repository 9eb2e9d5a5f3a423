#pragma once
// Changes to a directory entry itself, never to what a link there leads to.
// Paths may be in extended-length form (\\?\) for names beyond MAX_PATH.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Creates one directory whose parent exists. Fails, with the system's error
// text alone, when anything (a link too) is already there.
Status create_directory(std::wstring_view path);

// Deletes the file, or the link (to a file or a folder), at the path: the
// entry itself, never its target. A read-only attribute is cleared first.
// Where the system cannot delete a link as itself (Wine shows a link to a
// file as that file), it fails and changes nothing.
Status delete_entry_itself(std::wstring_view path);

// Moves `from` over `to`, replacing a file (or a link, as itself) there.
Status rename_replacing(std::wstring_view from, std::wstring_view to);

// Renames the entry (a folder with all it holds), failing when anything is at `to` already.
Status rename_without_replacing(std::wstring_view from, std::wstring_view to);

// Writes the bytes into a new file at the path; fails when anything is already there.
Status write_new_file(std::wstring_view path, std::string_view bytes);

}  // namespace tessaly
