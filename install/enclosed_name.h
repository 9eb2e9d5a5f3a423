#pragma once
// Which archive entry names may be written below the install directory.
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The entry name as a path relative to the install directory, unchanged, when it
// stays inside it: no NUL, no drive, UNC, device or verbatim prefix, no leading
// separator, and no ".." that climbs above the directory at any point. Nothing
// otherwise. Both '/' and '\' separate.
std::optional<std::wstring> enclosed_name(std::wstring_view name);

}  // namespace tessaly
