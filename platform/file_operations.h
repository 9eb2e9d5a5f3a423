#pragma once
// The file operations of the install engine. A failure is the system's error
// text alone; the caller names the operation and the path.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

enum class PathKind { Missing, File, Directory };

// What the path itself names (a link is not followed). Missing only when the
// system reports that the file or a folder on the way is not there; any other
// failure to ask (access denied, a link that cannot be resolved, a name the
// system cannot take) is the system error text, since something may be there.
Result<PathKind> path_kind(std::wstring_view path);

// The path without its last name, lexically; a drive keeps its root (C:\).
// Empty when the path has no separator.
std::wstring parent_directory(std::wstring_view path);

// Creates the directory and every missing ancestor; an existing directory is fine.
Status create_directories(std::wstring_view path);

Status delete_file(std::wstring_view path);

// Removes an empty directory, or a link or junction to a directory as the link itself.
Status remove_directory(std::wstring_view path);

// Whether the directory holds anything; fails when it cannot be listed.
Result<bool> directory_has_entries(std::wstring_view path);

// Creates the file, or truncates it, and writes exactly these bytes.
Status write_whole_file(std::wstring_view path, std::string_view bytes);

}  // namespace tessaly
