#include "platform/file_removal.h"

#include <windows.h>

#include <string>

#include "platform/error_text.h"

namespace tessaly {
namespace {

// The system reads a path only up to a NUL, which would name another file.
bool takes_path(std::wstring_view path) { return !path.empty() && path.find(L'\0') == std::wstring_view::npos; }

}  // namespace

Status remove_directory(std::wstring_view path) {
    if (!takes_path(path)) return failure(system_error_text(ERROR_INVALID_NAME));
    if (!RemoveDirectoryW(std::wstring(path).c_str())) return failure(last_error_text());
    return {};
}

}  // namespace tessaly
