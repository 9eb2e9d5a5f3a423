#pragma once
// Which archive entry names may be written below the install directory, and
// under which name Windows would store them.
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The entry name as a path relative to the install directory, unchanged, when it
// stays inside it: no NUL, no drive, UNC, device or verbatim prefix, no leading
// separator, and no ".." that climbs above the directory at any point. Nothing
// otherwise. Both '/' and '\' separate.
std::optional<std::wstring> enclosed_name(std::wstring_view name);

// An enclosed name with its "." and ".." applied and '\' between its names:
// the file it names, in a form that needs no further interpretation (an
// extended-length path takes it as it stands). Empty for a name that is only
// "." and "..". Nothing when the name is not enclosed.
std::optional<std::wstring> enclosed_relative_path(std::wstring_view name);

// Why Windows would not store a file under this one name (a path component) as
// the name says, or nothing when it would: a device name it reserves (NUL.txt
// opens the null device), a trailing dot or space (which it strips, so that
// "a." overwrites "a"), or a character it does not allow (':' opens an
// alternate data stream).
std::optional<std::string> windows_name_fault(std::wstring_view component);

}  // namespace tessaly
