#include "platform/entry_in_place.h"

#include <windows.h>

#include <string>

#include "platform/error_text.h"
#include "platform/file_operations.h"
#include "platform/output_file.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

// The system reads a path only up to its first NUL, and would act on another file.
bool acceptable(std::wstring_view path) { return !path.empty() && path.find(L'\0') == std::wstring_view::npos; }

constexpr std::string_view kLinkNotFollowed =
    "a link to another location is in the way, and nothing is changed through a link";

tl::unexpected<std::string> invalid_name() { return failure(system_error_text(ERROR_INVALID_NAME)); }

// The entry itself: a link is opened as the link, a folder as a folder.
unique_file open_entry(std::wstring_view path, DWORD access) {
    return unique_file(CreateFileW(std::wstring(path).c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The path as the file system resolved the handle (\\?\C:\...), empty when it cannot tell.
std::wstring final_path(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

bool same_text_ignoring_case(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Whether the handle opened at the path is the entry of that name in its
// folder, not what a link there leads to. Windows marks a link as a reparse
// point; Wine shows a link to a file as the file itself, and only where the
// handle leads tells them apart. When the system cannot tell, it is taken to be.
bool is_entry_itself(HANDLE entry, std::wstring_view path) {
    const std::wstring parent_path = parent_directory(path);
    if (parent_path.empty()) return true;
    const unique_file parent(CreateFileW(parent_path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent) return true;
    const std::wstring resolved = final_path(entry);
    const std::wstring folder = final_path(parent.get());
    if (resolved.empty() || folder.empty()) return true;
    const std::wstring_view name = path.substr(path.find_last_of(L"\\/") + 1);
    std::wstring expected = folder;
    if (!expected.ends_with(L'\\')) expected += L'\\';
    expected += name;
    return same_text_ignoring_case(resolved, expected);
}

// Failures are ignored: the delete that follows reports what matters.
void clear_readonly(HANDLE entry) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof(basic))) return;
    if (!(basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) return;
    FILE_BASIC_INFO change{};  // zero times: left as they are
    change.FileAttributes = basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    if (change.FileAttributes == 0) change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(entry, FileBasicInfo, &change, sizeof(change));
}

}  // namespace

Status create_directory(std::wstring_view path) {
    if (!acceptable(path)) return invalid_name();
    if (!CreateDirectoryW(std::wstring(path).c_str(), nullptr)) return failure(last_error_text());
    return {};
}

Status delete_entry_itself(std::wstring_view path) {
    if (!acceptable(path)) return invalid_name();
    const unique_file entry = open_entry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (!entry) return failure(last_error_text());
    FILE_BASIC_INFO basic{};
    const bool reparse_point = GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof(basic)) &&
                               (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // A handle that leads elsewhere would delete what the link leads to.
    if (!reparse_point && !is_entry_itself(entry.get(), path)) return failure(std::string(kLinkNotFollowed));
    if (!reparse_point) clear_readonly(entry.get());
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof(disposition))) {
        return failure(last_error_text());
    }
    return {};
}

Status rename_replacing(std::wstring_view from, std::wstring_view to) {
    if (!acceptable(from) || !acceptable(to)) return invalid_name();
    if (!MoveFileExW(std::wstring(from).c_str(), std::wstring(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return failure(last_error_text());
    }
    return {};
}

Status write_new_file(std::wstring_view path, std::string_view bytes) {
    if (!acceptable(path)) return invalid_name();
    auto file = OutputFile::create_new(path);
    if (!file) return failure(file.error());
    return file->write(bytes);
}

std::optional<std::uint64_t> free_disk_space(std::wstring_view path) {
    if (!acceptable(path)) return std::nullopt;
    std::wstring folder(path);
    while (!folder.empty()) {
        ULARGE_INTEGER available;
        if (GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return available.QuadPart;
        const std::wstring parent = parent_directory(folder);
        if (parent.size() >= folder.size()) break;
        folder = parent;
    }
    return std::nullopt;
}

}  // namespace tessaly
