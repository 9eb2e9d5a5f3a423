#include "platform/registry.h"

#include <windows.h>

#include "platform/error_text.h"
#include "platform/unique_handle.h"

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

// The system reads a name only up to its first NUL, and would write another value.
bool acceptable(std::wstring_view text) { return text.find(L'\0') == std::wstring_view::npos; }

Status write_user_value(std::wstring_view subkey, std::wstring_view value_name, DWORD type, const void* data,
                        DWORD bytes) {
    if (!acceptable(subkey) || !acceptable(value_name)) return failure(system_error_text(ERROR_INVALID_NAME));
    HKEY opened = nullptr;
    const LSTATUS created = RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(subkey).c_str(), 0, nullptr,
                                            REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &opened, nullptr);
    if (created != ERROR_SUCCESS) return failure(system_error_text(created));
    const unique_hkey key(opened);
    const LSTATUS written = RegSetValueExW(key.get(), std::wstring(value_name).c_str(), 0, type,
                                           static_cast<const BYTE*>(data), bytes);
    if (written != ERROR_SUCCESS) return failure(system_error_text(written));
    return {};
}

Status success_unless(LSTATUS status) {
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return {};
    return failure(system_error_text(status));
}

}  // namespace

std::optional<std::wstring> read_user_string_value(std::wstring_view subkey, std::wstring_view value_name) {
    return read_string_value(HKEY_CURRENT_USER, 0, subkey, value_name);
}

std::optional<std::wstring> read_machine_string_value_32(std::wstring_view subkey, std::wstring_view value_name) {
    return read_string_value(HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY, subkey, value_name);
}

Status write_user_string_value(std::wstring_view subkey, std::wstring_view value_name, std::wstring_view data) {
    // The stored string carries its terminating NUL, as every reader expects.
    const std::wstring text(data);
    return write_user_value(subkey, value_name, REG_SZ, text.c_str(),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

Status write_user_dword_value(std::wstring_view subkey, std::wstring_view value_name, std::uint32_t data) {
    const DWORD value = data;
    return write_user_value(subkey, value_name, REG_DWORD, &value, sizeof(value));
}

Status delete_user_key_tree(std::wstring_view subkey) {
    // An empty name would delete everything below HKEY_CURRENT_USER.
    if (subkey.empty() || !acceptable(subkey)) return failure(system_error_text(ERROR_INVALID_NAME));
    return success_unless(RegDeleteTreeW(HKEY_CURRENT_USER, std::wstring(subkey).c_str()));
}

Status delete_user_value(std::wstring_view subkey, std::wstring_view value_name) {
    if (!acceptable(subkey) || !acceptable(value_name)) return failure(system_error_text(ERROR_INVALID_NAME));
    HKEY opened = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, std::wstring(subkey).c_str(), 0, KEY_SET_VALUE, &opened);
    if (status != ERROR_SUCCESS) return success_unless(status);
    const unique_hkey key(opened);
    return success_unless(RegDeleteValueW(key.get(), std::wstring(value_name).c_str()));
}

}  // namespace tessaly
