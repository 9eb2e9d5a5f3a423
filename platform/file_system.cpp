#include "platform/file_system.h"

#include <windows.h>

#include <string>

#include "platform/unique_handle.h"

namespace tessaly {

bool is_regular_file(std::wstring_view path) {
    // The system would read the path only up to a NUL and so ask about another file.
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos) return false;
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows links to their target.
    unique_file file(CreateFileW(std::wstring(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) return false;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace tessaly
