#include "app/unattended_options.h"

#include <algorithm>

namespace tessaly {
namespace {

bool has(const std::vector<std::wstring>& arguments, std::wstring_view option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

// The argument after the first occurrence of the option that has one.
std::optional<std::wstring> value_of(const std::vector<std::wstring>& arguments, std::wstring_view option) {
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == option) return arguments[i + 1];
    }
    return std::nullopt;
}

}  // namespace

std::optional<UnattendedOptions> read_unattended_options(const std::vector<std::wstring>& arguments) {
    const bool silent = has(arguments, kSilentOption);
    if (!silent && !has(arguments, kPassiveOption)) return std::nullopt;
    const LaunchOptions launch = read_launch_options(arguments);
    UnattendedOptions options;
    options.mode = launch.mode;
    options.display = silent ? Display::Silent : Display::Passive;
    options.install_dir = launch.install_dir;
    options.create_desktop_shortcut = !has(arguments, kNoDesktopShortcutOption);
    options.create_start_menu_shortcut = !has(arguments, kNoStartMenuShortcutOption);
    options.clean_local_data = has(arguments, kCleanLocalDataOption);
    options.log_file = value_of(arguments, kLogOption);
    return options;
}

const char* display_name(Display display) { return display == Display::Silent ? "silent" : "passive"; }

}  // namespace tessaly
