#pragma once
// The room left on the volume that will hold a folder that may not exist yet.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// The folders to ask, nearest first: the path, each folder above it, and last
// its root with the trailing backslash that the system needs there (C:\,
// \\server\share\, \\?\C:\, \\?\UNC\server\share\, \\?\Volume{...}\). A network
// path ends at its share, never at the current drive's root. Empty for a
// relative path.
std::vector<std::wstring> free_space_folders(std::wstring_view path);

// The bytes the current user may still write to the volume that holds the
// path, asked of the nearest folder that exists on the way up (a volume mounted
// in a folder answers for itself); nothing when the system cannot tell.
std::optional<std::uint64_t> free_disk_space(std::wstring_view path);

}  // namespace tessaly
