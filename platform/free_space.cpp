/*
 * Finds the free room for a path by listing the path and its parents as text, then asking the
 * system about each in turn until one answers. The list is built without touching the disk, so
 * folders that do not exist yet are in it too. Where the root ends decides where the climb stops.
 */
#include "platform/free_space.h"

#include <windows.h>

#include "platform/long_path.h"

namespace tessaly {
namespace {

bool starts_with_ignoring_case(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (towupper(text[i]) != towupper(prefix[i])) return false;
    }
    return true;
}

// The end of the name that starts at `from` (the next backslash, or the end).
std::size_t name_end(std::wstring_view path, std::size_t from) {
    // A start past the end is fine: find answers npos, so \\server without a share is all root.
    const std::size_t separator = path.find(L'\\', from);
    return separator == std::wstring_view::npos ? path.size() : separator;
}

// The length of the path's root without its trailing backslash, 0 for a relative path.
std::size_t root_length(std::wstring_view path) {
    for (const std::wstring_view prefix : {L"\\\\?\\UNC\\", L"\\\\.\\UNC\\"}) {
        // In \\?\UNC\server\share\x the server ends at 14 and the share at 20, so the root is the
        // first 20 characters.
        if (starts_with_ignoring_case(path, prefix)) return name_end(path, name_end(path, prefix.size()) + 1);
    }
    // This has to follow the UNC test, or \\?\UNC\server\share would get the root \\?\UNC.
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return name_end(path, 4);
    if (path.starts_with(L"\\\\")) return name_end(path, name_end(path, 2) + 1);
    if (path.size() >= 2 && path[1] == L':' && iswalpha(path[0])) return 2;
    return 0;
}

}  // namespace

std::vector<std::wstring> free_space_folders(std::wstring_view path) {
    std::wstring folder(path);
    for (auto& c : folder) {
        if (c == L'/') c = L'\\';
    }
    const std::size_t root = std::min(root_length(folder), folder.size());
    if (root == 0) return {};
    std::vector<std::wstring> folders;
    while (folder.size() > root && folder.back() == L'\\') folder.pop_back();
    while (folder.size() > root) {
        folders.push_back(folder);
        const std::size_t separator = folder.rfind(L'\\');
        // C:\a\b is cut to C:\a and then to C:, which ends the loop. C:a has no backslash and is
        // cut straight to its root, C:.
        folder.resize(separator == std::wstring::npos || separator < root ? root : separator);
        while (folder.size() > root && folder.back() == L'\\') folder.pop_back();
    }
    folders.push_back(folder.substr(0, root) + L'\\');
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
