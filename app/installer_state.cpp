/*
 * Works out what the page starts from and turns a picked folder into an install directory. The
 * state is built in layers: the launch options come first, then the program's own folder when it
 * carries no payload, then the registered location, and last the default directory. An unattended
 * install takes its directory from the same state.
 */
#include "app/installer_state.h"

#include "app/launch_options.h"
#include "install/embedded_parts.h"
#include "paths/install_path.h"
#include "platform/comparison_key.h"
#include "platform/path_components.h"
#include "platform/path_queries.h"
#include "platform/process.h"
#include "platform/text.h"
#include "product/default_install_dir.h"
#include "product/install_location.h"
#include "product/product.h"

namespace tessaly {
namespace {

// A picked folder that already is a product folder: named like it, marked as
// the product's own, or holding the product's files.
bool is_product_folder(std::wstring_view folder) {
    // A matching name settles it, without a look for the marker or the product's files.
    const auto name = final_name(folder);
    if (name && same_comparison_key(*name, product::kFolderName)) return true;
    if (is_regular_file(join_path(folder, product::kMarkerFileName))) return true;
    return contains_product_files(folder);
}

}  // namespace

RunningProgram running_program() {
    const auto exe = running_executable_path();
    // When the executable's path cannot be had, the folder is left empty and the call still
    // succeeds.
    return {has_embedded_payload(), exe ? parent_directory(*exe) : std::wstring()};
}

InstallerState compute_installer_state(const std::vector<std::wstring>& arguments, const RunningProgram& program) {
    LaunchOptions options = read_launch_options(arguments);
    if (!program.has_payload) {
        options.mode = Mode::Uninstall;
        // A directory named with --install-dir still comes before the program's own folder. Either
        // way a directory is now set, so the registry is not asked below.
        if (!options.install_dir) options.install_dir = program.folder;
    }
    InstallerState state;
    state.mode = mode_name(options.mode);
    state.app_name = product::kAppName;
    state.version = product::kVersion;
    // The registry is asked only when the options name no directory.
    state.existing_install_dir =
        options.install_dir ? std::optional<std::string>(to_utf8(*options.install_dir)) : query_install_location();
    // With --install-dir both fields hold that directory; with neither an option nor a
    // registration the existing one stays empty and only the default is filled.
    state.default_install_dir =
        state.existing_install_dir ? *state.existing_install_dir : to_utf8(default_install_dir());
    return state;
}

Result<std::string> resolve_selected_dir(const std::string& selected_dir) {
    const std::wstring picked = to_utf16(selected_dir);
    if (!is_absolute_path(picked)) return failure("Install path must be absolute");

    // Picking D:\Games gives the product folder inside it, while picking that product folder gives
    // the folder itself, so the product is not nested in its own folder.
    const std::wstring candidate = is_product_folder(picked) ? picked : join_path(picked, product::kFolderName);
    auto normalized = normalize_install_path(candidate);
    if (!normalized) return failure(normalized.error());
    return to_utf8(*normalized);
}

}  // namespace tessaly
