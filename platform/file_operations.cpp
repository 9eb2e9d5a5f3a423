/*
 * Creates, removes, inspects and fills files and folders by path. Functions that call the system
 * directly check the path first and make one attempt, without retry_while_held. create_directories
 * builds on the others: parent_directory gives it the next folder up, and path_kind tells it
 * whether a failed creation still left a folder to use.
 */
#include "platform/file_operations.h"

#include <windows.h>

#include "platform/directory_listing.h"
#include "platform/error_kind.h"
#include "platform/error_text.h"
#include "platform/long_path.h"
#include "platform/output_file.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring parent_directory(std::wstring_view path) {
    while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
    const std::size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring_view::npos) return {};
    std::wstring_view parent = path.substr(0, last);
    while (!parent.empty() && is_separator(parent.back())) parent.remove_suffix(1);
    // Puts one separator back where the cut reached the root: C:\Games is cut to C: and becomes
    // C:\, since C: alone means the current folder on that drive. \Games likewise gives \.
    if (parent.empty() || parent.back() == L':') parent = path.substr(0, parent.size() + 1);
    return std::wstring(parent);
}

Result<PathKind> path_kind(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return failure(usable.error());
    const DWORD attributes = GetFileAttributesW(std::wstring(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory : PathKind::File;
    }
    const Error error = last_error_text();
    // Only these codes prove absence; any other failure is passed on, so that a caller does not
    // take an unreadable entry for a free name.
    if (is_missing(error)) return PathKind::Missing;
    return failure(error);
}

Status create_directories(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return failure(usable.error());
    if (CreateDirectoryW(std::wstring(path).c_str(), nullptr)) return {};
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        if (path_kind(path) == PathKind::Directory) return {};
        // Something other than a folder has the name, and the original code is kept.
        return failure(system_error_text(error));
    }
    if (error != ERROR_PATH_NOT_FOUND) {
        // A drive root answers access denied, not "exists"; it is a directory all the same.
        if (path_kind(path) == PathKind::Directory) return {};
        return failure(system_error_text(error));
    }
    const std::wstring parent = parent_directory(path);
    // Ends the recursion: each step must have a shorter, non-empty parent, so a missing drive
    // fails here with its own error.
    if (parent.empty() || parent.size() >= path.size()) return failure(system_error_text(error));
    // The missing folders are made from the top down: for C:\A\B\C with no A, the calls go down to
    // A, which is created first, then B, then C.
    if (auto made = create_directories(parent); !made) return made;
    if (CreateDirectoryW(std::wstring(path).c_str(), nullptr)) return {};
    error = GetLastError();
    // Another program may have created the folder since the first attempt, which is as good as
    // creating it here.
    if (error == ERROR_ALREADY_EXISTS && path_kind(path) == PathKind::Directory) return {};
    return failure(system_error_text(error));
}

Status delete_file(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return failure(usable.error());
    if (!DeleteFileW(std::wstring(path).c_str())) return failure(last_error_text());
    return {};
}

Status remove_directory(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return failure(usable.error());
    if (!RemoveDirectoryW(std::wstring(path).c_str())) return failure(last_error_text());
    return {};
}

Result<bool> directory_has_entries(std::wstring_view path) {
    auto listing = list_directory(path);
    // Passed on, so that a folder that cannot be listed is not taken for an empty one.
    if (!listing) return failure(listing.error());
    return !listing->entries.empty();
}

Status write_whole_file(std::wstring_view path, std::string_view bytes) {
    auto file = OutputFile::create(path);
    if (!file) return failure(file.error());
    return file->write(bytes);
}

}  // namespace tessaly
