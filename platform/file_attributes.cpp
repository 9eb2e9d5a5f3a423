#include "platform/file_attributes.h"

#include <windows.h>

#include <string>

namespace tessaly {

bool FileAttributes::is_directory() const { return (bits & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool FileAttributes::is_reparse_point() const { return (bits & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool FileAttributes::is_readonly() const { return (bits & FILE_ATTRIBUTE_READONLY) != 0; }

std::optional<FileAttributes> file_attributes(std::wstring_view path) {
    // The system reads a path only up to a NUL, which would name another file.
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos) return std::nullopt;
    const DWORD bits = GetFileAttributesW(std::wstring(path).c_str());
    if (bits == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return FileAttributes{bits};
}

bool path_exists(std::wstring_view path) { return file_attributes(path).has_value(); }

}  // namespace tessaly
