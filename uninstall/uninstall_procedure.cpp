#include "uninstall/uninstall_procedure.h"

#include <exception>
#include <string>

#include "install/product_processes.h"
#include "platform/comparison_key.h"
#include "platform/path_changes.h"
#include "platform/path_queries.h"
#include "platform/registry.h"
#include "platform/shell_link.h"
#include "platform/text.h"
#include "platform/tree_removal.h"
#include "product/install_folder.h"
#include "product/product.h"
#include "uninstall/cleanup_script.h"
#include "uninstall/cleanup_targets.h"
#include "uninstall/install_dir_removal.h"
#include "uninstall/removal_guard.h"
#include "uninstall/removal_walk.h"

namespace tessaly {
namespace {

// The file a shortcut starts: a .lnk's target, a .url's file address.
std::optional<std::wstring> shortcut_target(const std::wstring& shortcut) {
    if (shortcut.ends_with(L".url")) return internet_shortcut_file(shortcut);
    auto link = load_shell_link(shortcut);
    if (!link) return std::nullopt;
    return link->target;
}

// Only a shortcut that leads into the folder is this installation's: one of the
// same name may start a copy installed elsewhere. Missing files are the usual case.
void remove_shortcuts_into(const InstallFolder& folder) {
    for (const auto& shortcut : cleanup_shortcut_list()) {
        const auto target = shortcut_target(shortcut);
        if (target && folder.holds(*target)) (void)delete_file(shortcut);
    }
}

// Whether the uninstall entry is this folder's: the registration of another
// installation stays with it.
bool registered_here(const InstallFolder& folder) {
    const auto registered = InstallFolder::registered();
    return registered && registered->is(folder);
}

// Failures are left to the final cleanup, which deletes them again.
void remove_registry_entries() {
    (void)delete_user_key_tree(product::kUninstallSubkey);
    for (const auto name : startup_value_names()) (void)delete_user_value(product::kRunSubkey, name);
}

RemovalStatus remove_folder_on_blocking_pool(TaskRuntime& runtime, const std::wstring& folder) {
    try {
        return runtime.run_blocking([&folder] { return remove_tree(folder); });
    } catch (const std::exception&) {
        return tl::unexpected<RemovalError>(RemovalError{"background task failed", "background task failed"});
    }
}

// The shell's own profile folder stays while its window is open; the final
// cleanup removes it once the process has ended.
void remove_local_data(AppHandle& app, const RunExtras& extras) {
    const auto in_use = app.own_profile_folder();
    for (const auto& folder : local_data_folders()) {
        if (in_use && same_comparison_key(folder, *in_use)) continue;
        const auto removed = remove_folder_on_blocking_pool(app.task_runtime(), folder);
        if (!removed && path_kind(folder) != PathKind::Missing) {
            report_warning(extras, "Local data will be retried during final cleanup at " + to_utf8(folder) + ": " +
                                       removed.error().system_error);
        }
    }
}

// Whether the folder is gone; what stays is left to the final cleanup. The guard
// allowed the folder before anything was removed; asking it again now would refuse
// a folder that only its registration proved to be the product's, since the
// registration is gone by now.
bool remove_install_dir_now(const InstallFolder& folder, const RunExtras& extras) {
    const auto removed = remove_allowed_install_dir(folder, extras.own_files);
    if (!removed) {
        report_warning(extras, "Install directory could not be fully removed immediately: " + removed.error());
        return false;
    }
    return *removed;
}

}  // namespace

Status run_uninstall(AppHandle& app, const UninstallOptions& options) {
    const auto folder = InstallFolder::resolve(to_utf16(options.install_dir));
    if (!folder) return failure(folder.error());
    const std::wstring& install_dir = folder->path();
    if (auto allowed = check_removal_allowed(*folder); !allowed) return allowed;
    stop_product_processes(install_dir);

    emit_progress(app, 20, "Removing shortcuts");
    remove_shortcuts_into(*folder);

    emit_progress(app, 42, "Removing registry");
    const bool registration_is_ours = registered_here(*folder);
    if (registration_is_ours) remove_registry_entries();

    if (options.clean_local_data) {
        emit_progress(app, 54, "Removing local data");
        remove_local_data(app, options.extras);
    }

    emit_progress(app, 72, "Removing install directory");
    const bool removed = remove_install_dir_now(*folder, options.extras);

    emit_progress(app, 86, "Scheduling final cleanup");
    const auto script = start_final_cleanup(install_dir, options.clean_local_data, registration_is_ours);
    if (!script) return failure(script.error());
    if (!is_regular_file(*script)) return failure("Final cleanup process could not be prepared");

    if (removed && path_kind(install_dir) == PathKind::Missing) emit_progress(app, 94, "Verifying cleanup");
    emit_progress(app, 100, "Done");
    return {};
}

}  // namespace tessaly
