/*
 * Creates, deletes, renames and writes single directory entries. Each public function passes its
 * paths to check_usable_path and returns that refusal before it changes anything. Deletion goes
 * through an EntryHandle and is repeated by retry_while_held; creating and renaming call the
 * system once.
 */
#include "platform/entry_in_place.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/entry_handle.h"
#include "platform/error_kind.h"
#include "platform/error_text.h"
#include "platform/long_path.h"
#include "platform/file_operations.h"
#include "platform/output_file.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

Status delete_once(std::wstring_view path, bool& posix_semantics) {
    // Opened afresh for each attempt and closed on return, so nothing is held during the wait
    // between attempts, and the deletion can take effect as the handle closes.
    auto entry = EntryHandle::open_itself(path);
    if (!entry) return failure(entry.error());
    return entry->delete_itself(posix_semantics);
}

}  // namespace

Status create_directory(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return usable;
    if (!CreateDirectoryW(std::wstring(path).c_str(), nullptr)) return failure(last_error_text());
    return {};
}

Status delete_entry_itself(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return usable;
    // Kept outside the step: once an attempt clears it, the later attempts no longer ask for POSIX
    // semantics.
    bool posix_semantics = true;
    return retry_while_held([&] { return delete_once(path, posix_semantics); });
}

Status rename_replacing(std::wstring_view from, std::wstring_view to) {
    if (auto usable = check_usable_path(from); !usable) return usable;
    if (auto usable = check_usable_path(to); !usable) return usable;
    // MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails instead of becoming a
    // copy and a delete.
    if (!MoveFileExW(std::wstring(from).c_str(), std::wstring(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return failure(last_error_text());
    }
    return {};
}

Status rename_without_replacing(std::wstring_view from, std::wstring_view to) {
    if (auto usable = check_usable_path(from); !usable) return usable;
    if (auto usable = check_usable_path(to); !usable) return usable;
    if (!MoveFileExW(std::wstring(from).c_str(), std::wstring(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        return failure(last_error_text());
    }
    return {};
}

Status write_new_file(std::wstring_view path, std::string_view bytes) {
    if (auto usable = check_usable_path(path); !usable) return usable;
    auto file = OutputFile::create_new(path);
    if (!file) return failure(file.error());
    return file->write(bytes);
}

}  // namespace tessaly
