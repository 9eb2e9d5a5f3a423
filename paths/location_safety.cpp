#include "paths/location_safety.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "paths/comparison_key.h"
#include "paths/path_components.h"
#include "platform/file_system.h"
#include "platform/system_paths.h"
#include "platform/text.h"

namespace tessaly {
namespace {

using MaybePath = std::optional<std::wstring>;

// A verbatim drive or share path in its plain spelling (\\?\C:\x is C:\x, and
// \\?\UNC\server\share\x is \\server\share\x); any other path unchanged.
std::wstring without_verbatim_prefix(std::wstring_view path) {
    const auto components = path_components(path);
    if (components.empty() || components[0].kind != ComponentKind::Prefix) return std::wstring(path);
    if (components[0].prefix == PrefixKind::VerbatimDisk) return std::wstring(path.substr(4));
    if (components[0].prefix == PrefixKind::VerbatimUnc) return L"\\\\" + std::wstring(path.substr(8));
    return std::wstring(path);
}

// The comparison keys of every spelling under which the system opens the same
// folder: the path as written, and as the system resolves it (no verbatim prefix,
// no trailing dots or blanks, long names instead of 8.3 short ones). Without the
// second, C:\Users\Player. or \\?\C:\Users\Player would pass for a new folder
// while naming the profile itself.
std::vector<std::string> spelling_keys(std::wstring_view path) {
    std::vector<std::string> keys{comparison_key(path)};
    // A relative value (a strange environment variable) would resolve against the
    // current directory and protect whatever that happens to be.
    const std::wstring plain = without_verbatim_prefix(path);
    if (!is_absolute_path(plain)) return keys;
    if (auto resolved = system_full_path(plain)) keys.push_back(comparison_key(*resolved));
    return keys;
}

// Comparison keys of the user's and the system's well-known folders. The first
// entries fall back to other folders when missing; the rest are left out.
std::vector<std::string> protected_root_keys() {
    const MaybePath temp = temp_directory();
    const MaybePath local = known_folder_path(KnownFolder::LocalAppData);
    const MaybePath roaming = known_folder_path(KnownFolder::RoamingAppData);
    const MaybePath profile_variable = environment_variable(L"USERPROFILE");
    const MaybePath candidates[] = {
        profile_variable ? profile_variable : local ? local : temp,
        local ? local : temp,
        roaming ? roaming : temp,
        temp,
        known_folder_path(KnownFolder::Profile),
        known_folder_path(KnownFolder::Desktop),
        roaming,
        local,
        environment_variable(L"ProgramFiles"),
        environment_variable(L"ProgramFiles(x86)"),
        environment_variable(L"ProgramData"),
    };
    std::vector<std::string> keys;
    for (const MaybePath& candidate : candidates) {
        if (candidate) std::ranges::copy(spelling_keys(*candidate), std::back_inserter(keys));
    }
    return keys;
}

bool is_protected_root(std::wstring_view path) {
    const auto roots = protected_root_keys();
    return std::ranges::any_of(spelling_keys(path), [&](const std::string& key) {
        return std::ranges::find(roots, key) != roots.end();
    });
}

// The Windows directory itself or anything below it.
bool is_in_windows_directory(std::wstring_view path) {
    const MaybePath system_root = environment_variable(L"SystemRoot");
    if (!system_root) return false;
    const std::string windows = comparison_key(*system_root);
    return std::ranges::any_of(spelling_keys(path), [&](const std::string& key) {
        return key == windows || key.starts_with(windows + '\\');
    });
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
