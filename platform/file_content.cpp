/*
 * Writes a whole file in place, so a failure part way leaves the file truncated or partly written.
 */
#include "platform/file_content.h"

#include <windows.h>

#include <string>

#include "platform/error_text.h"
#include "platform/unique_handle.h"

namespace tessaly {

Status write_file(std::wstring_view path, std::string_view bytes) {
    // The system reads a path only up to a NUL, which would name another file.
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos) return failure(system_error_text(ERROR_INVALID_NAME));
    unique_file file(CreateFileW(std::wstring(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return failure(last_error_text());
    while (!bytes.empty()) {
        DWORD written = 0;
        // WriteFile counts in 32 bits, so larger content goes in pieces of at most 1 GiB: 2.5 GiB
        // takes pieces of 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return failure(last_error_text());
        // Advances by what was really written, so the rest of a short write goes out next.
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace tessaly
