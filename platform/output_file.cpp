#include "platform/output_file.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/error_text.h"
#include "platform/long_path.h"

namespace tessaly {

Result<OutputFile> OutputFile::create(std::wstring_view path) { return open(path, CREATE_ALWAYS, 0); }

Result<OutputFile> OutputFile::create_new(std::wstring_view path) {
    // Without the flag the system would follow a link that leads nowhere and create its target.
    return open(path, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
}

Result<OutputFile> OutputFile::open(std::wstring_view path, unsigned long disposition, unsigned long flags) {
    if (auto usable = check_usable_path(path); !usable) return failure(usable.error());
    unique_file file(CreateFileW(std::wstring(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL | flags, nullptr));
    if (!file) return failure(last_error_text());
    return OutputFile(std::move(file));
}

Status OutputFile::write(std::string_view bytes) { return write_bytes(bytes, std::nullopt); }

Status OutputFile::write_at(std::uint64_t offset, std::string_view bytes) { return write_bytes(bytes, offset); }

Status OutputFile::flush() {
    if (!FlushFileBuffers(file_.get())) return failure(last_error_text());
    return {};
}

Status OutputFile::write_bytes(std::string_view bytes, std::optional<std::uint64_t> offset) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so larger texts go in pieces: 3 GiB takes at least three
        // calls of 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        // On a handle opened without FILE_FLAG_OVERLAPPED, an offset says where
        // the write goes, and the call still returns once it is done.
        OVERLAPPED at{};
        if (offset) {
            // The 64-bit offset is split in two halves: 5 GiB, 0x140000000, gives Offset
            // 0x40000000 and OffsetHigh 1.
            at.Offset = static_cast<DWORD>(*offset);
            at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
        }
        DWORD written = 0;
        if (!WriteFile(file_.get(), bytes.data(), chunk, &written, offset ? &at : nullptr)) {
            return failure(last_error_text());
        }
        // A success that wrote nothing would leave `bytes` as it was and repeat the loop forever.
        if (written == 0) return failure(system_error_text(ERROR_WRITE_FAULT));
        bytes.remove_prefix(written);
        // After a partial write the offset moves on with the text; without an offset the handle's
        // own file position does this.
        if (offset) *offset += written;
    }
    return {};
}

}  // namespace tessaly
