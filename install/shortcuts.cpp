/*
 * Works out where the product's shortcuts belong and saves them there. Each location is asked of
 * the system first and has a fallback, so a path is returned even when the known folder cannot be
 * found. Saving goes through one function that makes the folder, writes the link and checks the
 * result; the desktop variant adds the path to its failure.
 */
#include "install/shortcuts.h"

#include "platform/path_changes.h"
#include "platform/path_components.h"
#include "platform/path_queries.h"
#include "platform/shell_link.h"
#include "platform/system_paths.h"
#include "platform/text.h"
#include "product/product.h"

namespace tessaly {
namespace {

std::wstring temp_or_empty() { return temp_directory().value_or(std::wstring()); }

std::wstring home_folder() {
    if (auto profile = environment_variable(L"USERPROFILE")) return *profile;
    if (auto local = known_folder_path(KnownFolder::LocalAppData)) return *local;
    return temp_or_empty();
}

}  // namespace

std::wstring desktop_shortcut_path() {
    // The known folder comes first because a user can move the desktop out of the profile.
    // Otherwise a profile of C:\Users\me gives C:\Users\me\Desktop.
    const auto desktop = known_folder_path(KnownFolder::Desktop);
    return join_path(desktop ? *desktop : join_path(home_folder(), L"Desktop"), product::kShortcutFileName);
}

std::wstring start_menu_shortcut_path() {
    const std::wstring base = known_folder_path(KnownFolder::RoamingAppData).value_or(temp_or_empty());
    return join_path(join_path(base, L"Microsoft\\Windows\\Start Menu\\Programs"), product::kShortcutFileName);
}

Status create_shortcut(const std::wstring& link, const std::wstring& target, const std::wstring& working_dir,
                       const std::optional<std::wstring>& icon) {
    // A link path without a parent has no folder to make.
    if (const std::wstring folder = parent_directory(link); !folder.empty()) {
        if (auto made = create_directories(folder); !made) return made;
    }
    if (auto saved = save_shell_link(link, {target, working_dir, icon.value_or(target), 0}); !saved) return saved;
    // A reported success is not enough: the link must also be found at its path.
    if (path_kind(link) == PathKind::Missing) return failure("Shortcut file was not created");
    return {};
}

Status create_desktop_shortcut(const std::wstring& target, const std::wstring& working_dir, const std::wstring& icon) {
    const std::wstring link = desktop_shortcut_path();
    if (auto created = create_shortcut(link, target, working_dir, icon); !created) {
        return failure("Could not create a shortcut in any available location: " + to_utf8(link) + ": " +
                       created.error());
    }
    return {};
}

}  // namespace tessaly
