#include "platform/free_space.h"

#include <windows.h>

#include <algorithm>

#include "platform/long_path.h"
#include "platform/path_components.h"

namespace tessaly {

std::vector<std::wstring> free_space_folders(std::wstring_view path) {
    // A relative path has no root to stop at.
    const std::vector<PathComponent> components = path_components(path);
    if (components.empty() || components.front().kind != ComponentKind::Prefix) return {};
    std::wstring folder = std::wstring(components.front().text) + L'\\';
    std::vector<std::wstring> folders{folder};
    for (const PathComponent& component : components) {
        if (component.kind != ComponentKind::Normal) continue;
        folder = join_path(folder, component.text);
        folders.push_back(folder);
    }
    std::reverse(folders.begin(), folders.end());
    return folders;
}

std::optional<std::uint64_t> free_disk_space(std::wstring_view path) {
    if (!is_usable_path(path)) return std::nullopt;
    for (const std::wstring& folder : free_space_folders(path)) {
        ULARGE_INTEGER available;
        // A folder that does not exist makes the call fail, and the loop moves on to its parent.
        // The count asked for is the caller's own share, which a disk quota can make smaller than
        // the volume's free space.
        if (GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return available.QuadPart;
    }
    return std::nullopt;
}

}  // namespace tessaly
