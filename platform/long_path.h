#pragma once
// Paths beyond MAX_PATH, and names that end in a dot or a space.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// The extended-length (\\?\) spelling of a full path, which the system takes
// as it stands: no length limit, no trailing dots or spaces stripped, no "."
// or ".." applied. C:\x becomes \\?\C:\x and \\server\share\x becomes
// \\?\UNC\server\share\x; a path already in that form, a device path or a
// relative path is returned unchanged. '/' separators become '\'.
std::wstring extended_length_path(std::wstring_view path);

// Whether the system can take the path as it stands: not empty, and without a
// NUL, up to which the system would read it and so name another file.
bool is_usable_path(std::wstring_view path);

// Fails with the system's "invalid name" error when the path is not usable.
Status check_usable_path(std::wstring_view path);

}  // namespace tessaly
