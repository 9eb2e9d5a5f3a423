#include "app/installer_state.h"

#include "app/launch_options.h"
#include "app/product.h"
#include "platform/text.h"

namespace tessaly {

InstallerState compute_installer_state(const std::vector<std::wstring>& arguments) {
    const LaunchOptions options = read_launch_options(arguments);
    InstallerState state;
    state.mode = mode_name(options.mode);
    state.app_name = product::kAppName;
    state.version = product::kVersion;
    if (options.install_dir) state.existing_install_dir = to_utf8(*options.install_dir);
    state.default_install_dir = state.existing_install_dir.value_or("");
    return state;
}

Result<std::string> resolve_selected_dir(const std::string& selected_dir) {
    return selected_dir;
}

}  // namespace tessaly
