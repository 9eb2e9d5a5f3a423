#include "platform/directory_listing.h"

#include <windows.h>

#include "platform/entry_handle.h"
#include "platform/error_text.h"
#include "platform/long_path.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

std::uint64_t joined(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

DirectoryEntry entry_of(const WIN32_FIND_DATAW& data) {
    return {data.cFileName, FileAttributes{data.dwFileAttributes}, joined(data.nFileSizeHigh, data.nFileSizeLow),
            joined(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
}

}  // namespace

Result<DirectoryListing> list_directory(std::wstring_view directory) {
    // One way of listing: from the folder's own handle.
    auto folder = EntryHandle::open_folder(directory);
    if (!folder) return failure(folder.error());
    return folder->list();
}

Result<DirectoryEntry> stored_entry(std::wstring_view path) {
    // Without a wildcard in the name the search finds the one entry of that
    // name (a "\\?\" prefix is no wildcard).
    const std::wstring_view name = path.substr(path.find_last_of(L"\\/") + 1);
    if (auto usable = check_usable_path(path); !usable) return failure(usable.error());
    if (name.find_first_of(L"*?") != std::wstring_view::npos) {
        return failure(system_error_text(ERROR_INVALID_NAME));
    }
    WIN32_FIND_DATAW data;
    unique_find find(FindFirstFileExW(std::wstring(path).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                      nullptr, 0));
    if (!find) return failure(last_error_text());
    return entry_of(data);
}

Result<DirectoryEntry> entry_at(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return failure(usable.error());
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(std::wstring(path).c_str(), GetFileExInfoStandard, &data)) {
        return failure(last_error_text());
    }
    return DirectoryEntry{std::wstring(path.substr(path.find_last_of(L"\\/") + 1)), FileAttributes{data.dwFileAttributes},
                          joined(data.nFileSizeHigh, data.nFileSizeLow),
                          joined(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
}

}  // namespace tessaly
