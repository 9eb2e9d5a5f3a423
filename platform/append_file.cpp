#include "platform/append_file.h"

#include <windows.h>

#include <string>

#include "platform/error_text.h"
#include "platform/long_path.h"

namespace tessaly {
namespace {

constexpr std::string_view kNotADiskFile = "it is not a file on disk";

}  // namespace

Result<AppendFile> AppendFile::open(std::wstring_view path) {
    if (auto usable = check_usable_path(path); !usable) return failure(usable.error());
    // Append access alone: the system moves each write to the end of the file.
    // A link at the name is opened as itself, and a pipe's server may only
    // identify the caller, never act as it.
    unique_file file(CreateFileW(std::wstring(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT |
                                     SECURITY_IDENTIFICATION,
                                 nullptr));
    if (!file) return failure(last_error_text());
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return failure(std::string(kNotADiskFile));
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) return failure(last_error_text());
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        return failure(std::string(kNotADiskFile));
    }
    return AppendFile(std::move(file));
}

Status AppendFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
            return failure(last_error_text());
        }
        if (written == 0) return failure(system_error_text(ERROR_WRITE_FAULT));
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace tessaly
