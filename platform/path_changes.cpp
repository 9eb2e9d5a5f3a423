#include "platform/path_changes.h"

#include <windows.h>

#include <string>

#include "platform/entry_handle.h"
#include "platform/error_kind.h"
#include "platform/error_text.h"
#include "platform/long_path.h"
#include "platform/output_file.h"
#include "platform/path_components.h"
#include "platform/path_queries.h"

namespace tessaly {
namespace {

Status delete_once(std::wstring_view path, bool& posix_semantics) {
    auto entry = EntryHandle::open_itself(path);
    if (!entry) return failure(entry.error());
    return entry->delete_itself(posix_semantics);
}

// Runs a file-system call named by paths; the system's error text when it fails.
template <class Call>
Status system_call(Call call) {
    if (!call()) return failure(last_error_text());
    return {};
}

}  // namespace

Status create_directory(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return usable;
    return system_call([&] { return CreateDirectoryW(std::wstring(path).c_str(), nullptr); });
}

Status create_directories(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return usable;
    if (CreateDirectoryW(std::wstring(path).c_str(), nullptr)) return {};
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        if (path_kind(path) == PathKind::Directory) return {};
        return failure(system_error_text(error));
    }
    if (error != ERROR_PATH_NOT_FOUND) {
        // A drive root answers access denied, not "exists"; it is a directory all the same.
        if (path_kind(path) == PathKind::Directory) return {};
        return failure(system_error_text(error));
    }
    const std::wstring parent = parent_directory(path);
    if (parent.empty() || parent.size() >= path.size()) return failure(system_error_text(error));
    if (auto made = create_directories(parent); !made) return made;
    if (CreateDirectoryW(std::wstring(path).c_str(), nullptr)) return {};
    error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && path_kind(path) == PathKind::Directory) return {};
    return failure(system_error_text(error));
}

Status write_new_file(std::wstring_view path, std::string_view bytes) {
    if (auto usable = check_usable_path(path); !usable) return usable;
    auto file = OutputFile::create_new(path);
    if (!file) return failure(file.error());
    return file->write(bytes);
}

Status write_whole_file(std::wstring_view path, std::string_view bytes) {
    auto file = OutputFile::create(path);
    if (!file) return failure(file.error());
    return file->write(bytes);
}

Status rename_replacing(std::wstring_view from, std::wstring_view to) {
    if (auto usable = check_usable_path(from); !usable) return usable;
    if (auto usable = check_usable_path(to); !usable) return usable;
    return system_call([&] {
        return MoveFileExW(std::wstring(from).c_str(), std::wstring(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    });
}

Status rename_without_replacing(std::wstring_view from, std::wstring_view to) {
    if (auto usable = check_usable_path(from); !usable) return usable;
    if (auto usable = check_usable_path(to); !usable) return usable;
    return system_call(
        [&] { return MoveFileExW(std::wstring(from).c_str(), std::wstring(to).c_str(), MOVEFILE_WRITE_THROUGH); });
}

Status delete_entry_itself(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return usable;
    bool posix_semantics = true;
    return retry_while_held([&] { return delete_once(path, posix_semantics); });
}

Status delete_file(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return usable;
    return system_call([&] { return DeleteFileW(std::wstring(path).c_str()); });
}

Status remove_directory(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return usable;
    return system_call([&] { return RemoveDirectoryW(std::wstring(path).c_str()); });
}

void clear_readonly_attribute(std::wstring_view path) {
    if (!is_usable_path(path)) return;
    const std::wstring input(path);
    const DWORD attributes = GetFileAttributesW(input.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    const DWORD cleared = attributes & ~FILE_ATTRIBUTE_READONLY;
    SetFileAttributesW(input.c_str(), cleared ? cleared : FILE_ATTRIBUTE_NORMAL);
}

}  // namespace tessaly
