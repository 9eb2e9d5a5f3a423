#pragma once
// The user's and the system's well-known folders and environment variables.
// Every lookup answers nothing when the system cannot tell.
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

enum class KnownFolder { Profile, Desktop, LocalAppData, RoamingAppData };

// The folder as SHGetKnownFolderPath reports it for the current user.
std::optional<std::wstring> known_folder_path(KnownFolder folder);

// The temporary directory from GetTempPath2W where the system has it, else
// GetTempPathW; it ends in a separator.
std::optional<std::wstring> temp_directory();

// The variable's value as it is (possibly empty); nothing when it is not set.
std::optional<std::wstring> environment_variable(std::wstring_view name);

}  // namespace tessaly
