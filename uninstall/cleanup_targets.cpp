#include "uninstall/cleanup_targets.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/comparison_key.h"
#include "platform/path_components.h"
#include "platform/system_paths.h"
#include "platform/text.h"
#include "product/product.h"

namespace tessaly {
namespace {

// A path as a list of components, ordered component by component: first by kind,
// then by text in code point order. Roots are equal whichever separator spells them.
std::vector<std::pair<ComponentKind, std::u32string>> component_order_key(std::wstring_view path) {
    std::vector<std::pair<ComponentKind, std::u32string>> key;
    for (const PathComponent& component : path_components(path)) {
        key.emplace_back(component.kind,
                         component.kind == ComponentKind::RootDir ? std::u32string() : to_utf32(component.text));
    }
    return key;
}

// The paths sorted by their keys, keeping the first of those with equal keys.
template <class KeyOf>
std::vector<std::wstring> sorted_unique_by(std::vector<std::wstring> paths, KeyOf key_of) {
    std::vector<std::pair<std::invoke_result_t<KeyOf, const std::wstring&>, std::wstring>> keyed;
    for (auto& path : paths) keyed.emplace_back(key_of(path), std::move(path));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto last = std::unique(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first == b.first; });
    keyed.erase(last, keyed.end());
    std::vector<std::wstring> sorted;
    for (auto& entry : keyed) sorted.push_back(std::move(entry.second));
    return sorted;
}

std::vector<std::wstring> shortcuts_in(const std::vector<std::wstring>& folders) {
    std::vector<std::wstring> shortcuts;
    for (const auto& folder : folders) {
        for (const auto name : product::kShortcutNames) shortcuts.push_back(join_path(folder, name));
    }
    return sorted_unique_by(std::move(shortcuts), component_order_key);
}

// An empty value names no folder: taken as it is, it would make the candidates
// relative to whatever the current folder happens to be.
std::optional<std::wstring> folder_variable(std::wstring_view name) {
    auto value = environment_variable(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

// Folders that cannot be found are left out rather than taken as relative paths.
std::optional<std::wstring> profile_folder() {
    if (auto profile = folder_variable(L"USERPROFILE")) return profile;
    if (auto local = known_folder_path(KnownFolder::LocalAppData)) return local;
    return temp_directory();
}

}  // namespace

std::vector<std::wstring> desktop_shortcut_candidates() {
    std::vector<std::wstring> folders;
    if (auto desktop = known_folder_path(KnownFolder::Desktop)) folders.push_back(*desktop);
    if (auto profile = profile_folder()) folders.push_back(join_path(*profile, L"Desktop"));
    return shortcuts_in(folders);
}

std::vector<std::wstring> start_menu_shortcut_candidates() {
    std::vector<std::wstring> folders;
    auto roaming = known_folder_path(KnownFolder::RoamingAppData);
    if (!roaming) roaming = temp_directory();
    if (roaming) folders.push_back(join_path(*roaming, product::kStartMenuProgramsFolder));
    return shortcuts_in(folders);
}

std::vector<std::wstring_view> startup_value_names() {
    return {product::kStartupValueNames.begin(), product::kStartupValueNames.end()};
}

std::vector<std::wstring> local_data_folders() {
    std::vector<std::wstring> folders;
    for (const KnownFolder known : {KnownFolder::RoamingAppData, KnownFolder::LocalAppData}) {
        const auto base = known_folder_path(known);
        if (!base) continue;
        for (const auto name : product::kAppDataFolderNames) folders.push_back(join_path(*base, name));
    }
    if (auto temp = temp_directory()) {
        for (const auto name : product::kTempFolderNames) folders.push_back(join_path(*temp, name));
    }
    return sorted_by_comparison_key(std::move(folders));
}

std::vector<std::wstring> sorted_by_comparison_key(std::vector<std::wstring> paths) {
    return sorted_unique_by(std::move(paths), [](const std::wstring& path) { return comparison_key(path); });
}

}  // namespace tessaly
