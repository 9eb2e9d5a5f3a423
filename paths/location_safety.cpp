#include "paths/location_safety.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "paths/install_path.h"
#include "platform/comparison_key.h"
#include "platform/file_identity.h"
#include "platform/path_components.h"
#include "platform/path_queries.h"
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

// The user's and the system's well-known folders. The first entries fall back
// to other folders when missing; the rest are left out.
std::vector<std::wstring> protected_roots() {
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
    std::vector<std::wstring> roots;
    for (const MaybePath& candidate : candidates) {
        if (candidate) roots.push_back(*candidate);
    }
    return roots;
}

// Matches a root by its spellings, or, when both exist, by what the system
// opens: a junction, a share, a device path or a stream suffix that leads to a
// protected folder is that folder, whatever its text.
bool is_protected_root(std::wstring_view path) {
    const std::vector<std::wstring> roots = protected_roots();
    std::vector<std::string> root_keys;
    for (const std::wstring& root : roots) std::ranges::copy(spelling_keys(root), std::back_inserter(root_keys));
    const bool spelt_as_root = std::ranges::any_of(spelling_keys(path), [&](const std::string& key) {
        return std::ranges::find(root_keys, key) != root_keys.end();
    });
    if (spelt_as_root) return true;

    const std::optional<FileIdentity> identity = file_identity(path);
    return identity && std::ranges::any_of(roots, [&](const std::wstring& root) { return file_identity(root) == identity; });
}

// The parent of a path that has a final name, as text: C:\A\B gives C:\A, C:\A gives C:\.
std::wstring parent_text(std::wstring_view path, std::wstring_view name) {
    std::wstring parent(path.substr(0, path.size() - name.size()));
    while (parent.size() > 1 && (parent.back() == L'\\' || parent.back() == L'/') &&
           has_parent(std::wstring_view(parent).substr(0, parent.size() - 1))) {
        parent.pop_back();
    }
    return parent;
}

// Where the system would put the path with every link followed: the canonical
// form of its deepest existing ancestor with the names below it appended.
MaybePath canonical_location(std::wstring_view path) {
    std::wstring ancestor(path);
    std::vector<std::wstring> names_below;
    for (;;) {
        if (MaybePath canonical = canonical_path(ancestor)) {
            for (auto name = names_below.rbegin(); name != names_below.rend(); ++name) {
                *canonical = join_path(*canonical, *name);
            }
            return canonical;
        }
        const auto name = final_name(ancestor);
        if (!name) return std::nullopt;
        names_below.emplace_back(*name);
        ancestor = parent_text(ancestor, *name);
    }
}

bool is_same_or_below(const std::string& key, const std::string& base) {
    return key == base || key.starts_with(base + '\\');
}

// The Windows directory itself or anything below it, by its spellings or, where
// links lead there, by where the system would put the path.
bool is_in_windows_directory(std::wstring_view path) {
    const MaybePath system_root = environment_variable(L"SystemRoot");
    if (!system_root) return false;
    const std::string windows = comparison_key(*system_root);
    const bool spelt_below = std::ranges::any_of(
        spelling_keys(path), [&](const std::string& key) { return is_same_or_below(key, windows); });
    if (spelt_below) return true;

    const MaybePath windows_canonical = canonical_path(*system_root);
    const MaybePath location = windows_canonical ? canonical_location(path) : std::nullopt;
    return location && is_same_or_below(comparison_key(*location), comparison_key(*windows_canonical));
}

}  // namespace

Status check_location_safety(std::wstring_view path) {
    if (auto spelling = check_path_spelling(path); !spelling) return spelling;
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

namespace {

// The folders that check_location_safety protects, and the Windows directory.
std::vector<std::wstring> protected_folders() {
    std::vector<std::wstring> folders = protected_roots();
    if (MaybePath windows = environment_variable(L"SystemRoot")) folders.push_back(std::move(*windows));
    return folders;
}

// Whether the container (its identity and comparison key) is an ancestor of the
// inner folder as spelt, or of where the system has it, links followed.
bool holds(const FileIdentity& container, const std::string& container_key, const std::wstring& inner) {
    // A relative value (a strange environment variable) names no folder of its own.
    if (!is_absolute_path(inner)) return false;
    if (comparison_key(inner).starts_with(container_key + '\\')) return true;
    for (const MaybePath& spelling : {MaybePath(inner), canonical_path(inner)}) {
        if (!spelling) continue;
        for (std::wstring ancestor = *spelling; has_parent(ancestor);) {
            ancestor = parent_directory(ancestor);
            if (file_identity(ancestor) == container) return true;
        }
    }
    return false;
}

}  // namespace

bool contains_protected_folder(std::wstring_view path) {
    const std::optional<FileIdentity> identity = file_identity(path);
    if (!identity) return false;
    const std::string key = comparison_key(path);
    const std::vector<std::wstring> folders = protected_folders();
    return std::ranges::any_of(folders, [&](const std::wstring& folder) { return holds(*identity, key, folder); });
}

}  // namespace tessaly
