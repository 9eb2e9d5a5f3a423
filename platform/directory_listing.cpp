#include "platform/directory_listing.h"

#include <windows.h>

#include "platform/error_text.h"
#include "platform/long_path.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

bool is_dot_entry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

std::uint64_t joined(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

DirectoryEntry entry_of(const WIN32_FIND_DATAW& data) {
    return {data.cFileName, FileAttributes{data.dwFileAttributes}, joined(data.nFileSizeHigh, data.nFileSizeLow),
            joined(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
}

}  // namespace

Result<DirectoryListing> list_directory(std::wstring_view directory) {
    if (auto usable = check_usable_path(directory); !usable) return failure(usable.error());
    std::wstring pattern(directory);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    unique_find find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                      FIND_FIRST_EX_LARGE_FETCH));
    DirectoryListing listing;
    if (!find) {
        // A drive root lists no "." and "..": an empty one answers "not found".
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return listing;
        return failure(last_error_text());
    }
    do {
        if (!is_dot_entry(data.cFileName)) listing.entries.push_back(entry_of(data));
    } while (FindNextFileW(find.get(), &data));
    if (GetLastError() != ERROR_NO_MORE_FILES) listing.entry_error = last_error_text();
    return listing;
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
