#pragma once
// The product's shortcuts on the desktop and in the Start menu.
#include <optional>
#include <string>

#include "platform/result.h"

namespace tessaly {

// Tessaly.lnk on the user's desktop (the known folder, else Desktop in the home folder).
std::wstring desktop_shortcut_path();

// Tessaly.lnk directly in the Start menu's Programs folder of the roaming profile.
std::wstring start_menu_shortcut_path();

// Saves a shortcut to `target` that starts in `working_dir` and shows the icon
// of `icon` (of the target itself without one), creating the shortcut's folder
// first. The failure is the system's or the COM failure's text alone.
Status create_shortcut(const std::wstring& link, const std::wstring& target, const std::wstring& working_dir,
                       const std::optional<std::wstring>& icon);

// The desktop shortcut; its failure names the shortcut.
Status create_desktop_shortcut(const std::wstring& target, const std::wstring& working_dir, const std::wstring& icon);

}  // namespace tessaly
