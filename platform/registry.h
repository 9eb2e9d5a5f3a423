#pragma once
// Reading the current user's registry.
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The REG_SZ value under HKEY_CURRENT_USER\{subkey}, up to its first NUL; nothing
// when the key or the value is missing, has another type, or cannot be read.
std::optional<std::wstring> read_user_string_value(std::wstring_view subkey, std::wstring_view value_name);

}  // namespace tessaly
