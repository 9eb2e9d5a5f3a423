#pragma once
// The two launch options: --uninstall and --install-dir DIR.
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

enum class Mode { Install, Uninstall };

struct LaunchOptions {
    Mode mode = Mode::Install;
    std::optional<std::wstring> install_dir;
};

// Reads the options from the process arguments, the program path included.
// Matching is exact and case-sensitive; every other argument is ignored. An
// argument that is not valid UTF-16 never equals an option and so is ignored too.
LaunchOptions read_launch_options(const std::vector<std::wstring>& arguments);

const char* mode_name(Mode mode);

}  // namespace tessaly
