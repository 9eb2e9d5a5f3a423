#include "platform/path_queries.h"

#include <windows.h>

#include "platform/directory_listing.h"
#include "platform/error_kind.h"
#include "platform/error_text.h"
#include "platform/grow_buffer.h"
#include "platform/long_path.h"
#include "platform/unique_handle.h"

namespace tessaly {

Result<PathKind> path_kind(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return failure(usable.error());
    const DWORD attributes = GetFileAttributesW(std::wstring(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory : PathKind::File;
    }
    const Error error = last_error_text();
    if (is_missing(error)) return PathKind::Missing;
    return failure(error);
}

bool is_regular_file(std::wstring_view path) {
    if (!is_usable_path(path)) return false;
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows links to their target.
    unique_file file(CreateFileW(std::wstring(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) return false;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Result<bool> directory_has_entries(std::wstring_view path) {
    auto listing = list_directory(path);
    if (!listing) return failure(listing.error());
    return !listing->entries.empty();
}

std::optional<std::wstring> system_full_path(std::wstring_view path) {
    if (!is_usable_path(path)) return std::nullopt;
    const std::wstring input(path);
    auto full = call_with_growing_buffer([&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(input.c_str(), size, buffer, nullptr);
    });
    if (!full) return std::nullopt;
    // Short names matter only for folders that lie well within MAX_PATH; Wine's
    // GetLongPathNameW overruns its buffer on paths of a few thousand characters.
    if (full->size() >= MAX_PATH) return full;
    auto expanded = call_with_growing_buffer([&](wchar_t* buffer, DWORD size) {
        return GetLongPathNameW(full->c_str(), buffer, size);
    });
    return expanded ? expanded : full;
}

}  // namespace tessaly
