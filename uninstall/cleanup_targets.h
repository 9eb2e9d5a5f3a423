#pragma once
// What an uninstall removes besides the install directory: the shortcuts, the
// start-up values and the local data of this and earlier builds of the product.
// Removed at once by the uninstall and again by the final cleanup script. Each
// list is built anew from the user's folders and environment on every call.
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// Each shortcut name on the known desktop and on the profile folder's Desktop;
// sorted component by component, duplicates removed. The all-users folders are
// left alone: a per-user install never writes there.
std::vector<std::wstring> desktop_shortcut_candidates();

// Each shortcut name in the Start menu's program folder of the roaming application
// data folder.
std::vector<std::wstring> start_menu_shortcut_candidates();

// The names of the product's values under the current user's Run key, in order.
std::vector<std::wstring_view> startup_value_names();

// The product's folders in the roaming and local application data folders and in
// the temporary directory, sorted by comparison key, one per key.
std::vector<std::wstring> local_data_folders();

// The paths sorted by comparison key, keeping the first of those with equal keys.
std::vector<std::wstring> sorted_by_comparison_key(std::vector<std::wstring> paths);

}  // namespace tessaly
