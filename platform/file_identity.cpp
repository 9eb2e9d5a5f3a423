/*
 * Answers what a path leads to by opening it, links followed, and asking the handle rather than
 * comparing spellings. Both queries share one way of opening, and the handle closes when they
 * return.
 */
#include "platform/file_identity.h"

#include <windows.h>

#include "platform/grow_buffer.h"
#include "platform/long_path.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

// Opens a file or a folder for no access at all, following links; sharing
// everything so that nobody else's work is disturbed.
unique_file open_for_query(std::wstring_view path) {
    if (!is_usable_path(path)) return unique_file();
    // Without FILE_FLAG_BACKUP_SEMANTICS the system refuses to open a folder.
    return unique_file(CreateFileW(std::wstring(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

std::optional<FileIdentity> file_identity(std::wstring_view path) {
    const unique_file file = open_for_query(path);
    if (!file) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 4294967298.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::optional<std::wstring> canonical_path(std::wstring_view path) {
    const unique_file file = open_for_query(path);
    if (!file) return std::nullopt;
    // The handle stays open throughout, so a further call with a larger buffer still asks about
    // the same object.
    return call_with_growing_buffer([&](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(file.get(), buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
}

}  // namespace tessaly
