#pragma once
// Reading and writing values below the current user's and the machine's registry keys.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// The REG_SZ value under HKEY_CURRENT_USER\{subkey}, up to its first NUL; nothing
// when the key or the value is missing, has another type, or cannot be read.
std::optional<std::wstring> read_user_string_value(std::wstring_view subkey, std::wstring_view value_name);

// The same for HKEY_LOCAL_MACHINE\{subkey} in the registry's 32-bit view, where
// per-machine components that are shared by both architectures register themselves.
std::optional<std::wstring> read_machine_string_value_32(std::wstring_view subkey, std::wstring_view value_name);

// Writes a REG_SZ or a REG_DWORD value under HKEY_CURRENT_USER\{subkey}, creating
// the key as needed. The failure is the system's error text.
Status write_user_string_value(std::wstring_view subkey, std::wstring_view value_name, std::wstring_view data);
Status write_user_dword_value(std::wstring_view subkey, std::wstring_view value_name, std::uint32_t data);

// Deletes HKEY_CURRENT_USER\{subkey} with everything below it. A key that is not
// there is no failure.
Status delete_user_key_tree(std::wstring_view subkey);

// Deletes one value under HKEY_CURRENT_USER\{subkey}. A value or a key that is
// not there is no failure.
Status delete_user_value(std::wstring_view subkey, std::wstring_view value_name);

}  // namespace tessaly
