#include "platform/registry.h"

#include <windows.h>

namespace tessaly {
namespace {

std::optional<std::wstring> read_string_value(HKEY root, DWORD view, std::wstring_view subkey,
                                              std::wstring_view value_name) {
    const std::wstring key(subkey), name(value_name);
    const DWORD flags = RRF_RT_REG_SZ | RRF_NOEXPAND | view;
    // Only plain strings: an expandable string is another type, not expanded here.
    // The value may change between asking its size and reading it; ask again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD bytes = 0;
        if (RegGetValueW(root, key.c_str(), name.c_str(), flags, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS status = RegGetValueW(root, key.c_str(), name.c_str(), flags, nullptr, text.data(), &bytes);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return std::nullopt;
        // A string value ends at its first NUL, as every reader of it would take it;
        // what follows one must not become part of a path.
        text.resize(bytes / sizeof(wchar_t));
        text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
        return text;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::wstring> read_user_string_value(std::wstring_view subkey, std::wstring_view value_name) {
    return read_string_value(HKEY_CURRENT_USER, 0, subkey, value_name);
}

std::optional<std::wstring> read_machine_string_value_32(std::wstring_view subkey, std::wstring_view value_name) {
    return read_string_value(HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY, subkey, value_name);
}

}  // namespace tessaly
