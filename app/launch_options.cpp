#include "app/launch_options.h"

#include <algorithm>

namespace tessaly {

LaunchOptions read_launch_options(const std::vector<std::wstring>& arguments) {
    LaunchOptions options;
    if (std::find(arguments.begin(), arguments.end(), L"--uninstall") != arguments.end()) {
        options.mode = Mode::Uninstall;
    }
    // The first --install-dir that has a following argument wins; that argument
    // is taken verbatim, even when it looks like an option itself.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == L"--install-dir") {
            options.install_dir = arguments[i + 1];
            break;
        }
    }
    return options;
}

const char* mode_name(Mode mode) { return mode == Mode::Uninstall ? "uninstall" : "install"; }

}  // namespace tessaly
