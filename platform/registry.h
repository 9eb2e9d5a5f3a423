#pragma once
// Reading string values from the registry.
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The REG_SZ value under HKEY_CURRENT_USER\{subkey}, up to its first NUL; nothing
// when the key or the value is missing, has another type, or cannot be read.
std::optional<std::wstring> read_user_string_value(std::wstring_view subkey, std::wstring_view value_name);

// The same for HKEY_LOCAL_MACHINE\{subkey} in the registry's 32-bit view, where
// per-machine components that are shared by both architectures register themselves.
std::optional<std::wstring> read_machine_string_value_32(std::wstring_view subkey, std::wstring_view value_name);

}  // namespace tessaly
