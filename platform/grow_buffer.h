#pragma once
// Win32 functions that fill a caller's buffer and answer the length they need.
#include <windows.h>

#include <optional>
#include <string>

namespace tessaly {

// Calls `call(buffer, size)` (which answers the length written, the size needed
// with its terminating NUL when the buffer is too small, or 0 on failure) until
// the text fits. Nothing on failure, or when the size keeps changing.
template <class Call>
std::optional<std::wstring> call_with_growing_buffer(Call call) {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
    return std::nullopt;
}

}  // namespace tessaly
