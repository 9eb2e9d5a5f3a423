#include "platform/entry_in_place.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/entry_handle.h"
#include "platform/error_text.h"
#include "platform/long_path.h"
#include "platform/file_operations.h"
#include "platform/output_file.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

bool acceptable(std::wstring_view path) { return is_usable_path(path); }

tl::unexpected<std::string> invalid_name() { return failure(system_error_text(ERROR_INVALID_NAME)); }

// What an antivirus scanner or the search indexer causes while it holds a file
// for a moment; other failures would answer the same again.
bool is_passing(const std::string& error) {
    return error == system_error_text(ERROR_SHARING_VIOLATION) || error == system_error_text(ERROR_ACCESS_DENIED);
}

Status delete_once(std::wstring_view path, bool& posix_semantics) {
    auto entry = EntryHandle::open_itself(path);
    if (!entry) return failure(entry.error());
    return entry->delete_itself(posix_semantics);
}

}  // namespace

Status create_directory(std::wstring_view path) {
    if (!acceptable(path)) return invalid_name();
    if (!CreateDirectoryW(std::wstring(path).c_str(), nullptr)) return failure(last_error_text());
    return {};
}

Status delete_entry_itself(std::wstring_view path) {
    if (!acceptable(path)) return invalid_name();
    constexpr int kAttempts = 8;  // about a second in all
    bool posix_semantics = true;
    Status deleted;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) Sleep(25 << std::min(attempt, 3));
        deleted = delete_once(path, posix_semantics);
        if (deleted || !is_passing(deleted.error())) return deleted;
    }
    return deleted;
}

Status rename_replacing(std::wstring_view from, std::wstring_view to) {
    if (!acceptable(from) || !acceptable(to)) return invalid_name();
    if (!MoveFileExW(std::wstring(from).c_str(), std::wstring(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return failure(last_error_text());
    }
    return {};
}

Status rename_without_replacing(std::wstring_view from, std::wstring_view to) {
    if (!acceptable(from) || !acceptable(to)) return invalid_name();
    if (!MoveFileExW(std::wstring(from).c_str(), std::wstring(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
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

}  // namespace tessaly
