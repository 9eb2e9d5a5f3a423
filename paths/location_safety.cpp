#include "paths/location_safety.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "paths/comparison_key.h"
#include "paths/path_components.h"
#include "platform/system_paths.h"
#include "platform/text.h"

namespace tessaly {
namespace {

using MaybePath = std::optional<std::wstring>;

MaybePath or_temp_directory(MaybePath folder) { return folder ? folder : temp_directory(); }

MaybePath user_profile_or_fallback() {
    if (auto profile = environment_variable(L"USERPROFILE")) return profile;
    return or_temp_directory(known_folder_path(KnownFolder::LocalAppData));
}

// Comparison keys of the user's and the system's well-known folders. The first
// entries fall back to other folders when missing; the rest are left out.
std::vector<std::string> protected_root_keys() {
    const MaybePath candidates[] = {
        user_profile_or_fallback(),
        or_temp_directory(known_folder_path(KnownFolder::LocalAppData)),
        or_temp_directory(known_folder_path(KnownFolder::RoamingAppData)),
        temp_directory(),
        known_folder_path(KnownFolder::Profile),
        known_folder_path(KnownFolder::Desktop),
        known_folder_path(KnownFolder::RoamingAppData),
        known_folder_path(KnownFolder::LocalAppData),
        environment_variable(L"ProgramFiles"),
        environment_variable(L"ProgramFiles(x86)"),
        environment_variable(L"ProgramData"),
    };
    std::vector<std::string> keys;
    for (const MaybePath& candidate : candidates) {
        if (candidate) keys.push_back(comparison_key(*candidate));
    }
    return keys;
}

bool is_protected_root(std::wstring_view path) {
    const auto keys = protected_root_keys();
    return std::ranges::find(keys, comparison_key(path)) != keys.end();
}

// The Windows directory itself or anything below it.
bool is_in_windows_directory(std::wstring_view path) {
    const MaybePath system_root = environment_variable(L"SystemRoot");
    if (!system_root) return false;
    const std::string windows = comparison_key(*system_root);
    const std::string key = comparison_key(path);
    return key == windows || key.starts_with(windows + '\\');
}

}  // namespace

Status check_location_safety(std::wstring_view path) {
    if (!is_absolute_path(path)) return failure("Install path must be absolute");
    if (!has_parent(path)) return failure("Install path cannot be a drive root");
    if (!final_name(path)) return failure("Install path cannot be removed safely");
    if (is_protected_root(path)) {
        return failure("For safety, the selected path cannot be a system or user data root: " + to_utf8(path));
    }
    if (is_in_windows_directory(path)) {
        return failure("For safety, the application cannot be installed in the Windows directory: " + to_utf8(path));
    }
    return {};
}

}  // namespace tessaly
