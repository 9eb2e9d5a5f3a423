/*
 * Reads an entry's attributes by path and decides whether it is a link. The path form of is_link
 * asks for the attributes first and opens a handle only for a reparse point, then leaves the
 * decision to the handle form, which reads the tag.
 */
#include "platform/file_attributes.h"

#include <windows.h>

#include <string>

#include "platform/long_path.h"
#include "platform/unique_handle.h"

namespace tessaly {

bool FileAttributes::is_directory() const { return (bits & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool FileAttributes::is_reparse_point() const { return (bits & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool FileAttributes::is_readonly() const { return (bits & FILE_ATTRIBUTE_READONLY) != 0; }

std::optional<FileAttributes> file_attributes(std::wstring_view path) {
    if (!is_usable_path(path)) return std::nullopt;
    const DWORD bits = GetFileAttributesW(std::wstring(path).c_str());
    // This value has every bit set, so letting it through would report a missing entry as a
    // read-only folder and a reparse point at once.
    if (bits == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return FileAttributes{bits};
}

bool is_link_reparse_tag(unsigned long tag) { return IsReparseTagNameSurrogate(tag); }

bool is_link(void* handle, const FileAttributes& listed) {
    if (!listed.is_reparse_point()) return false;
    FILE_ATTRIBUTE_TAG_INFO info{};
    // A tag that cannot be read counts as a link, so a caller does not walk into a folder that may
    // lie elsewhere.
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof(info))) return true;
    return !(info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || is_link_reparse_tag(info.ReparseTag);
}

bool is_link(std::wstring_view path) {
    const auto listed = file_attributes(path);
    // An entry that is missing or cannot be asked about is answered as no link, unlike a reparse
    // point that fails to open below.
    if (!listed || !listed->is_reparse_point()) return false;
    // Opened as itself, for its attributes only: a cloud file is not fetched.
    const unique_file entry(CreateFileW(std::wstring(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return !entry || is_link(entry.get(), *listed);
}

}  // namespace tessaly
