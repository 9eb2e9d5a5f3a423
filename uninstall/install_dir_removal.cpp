#include "uninstall/install_dir_removal.h"

#include <optional>
#include <string>

#include "paths/same_location.h"
#include "platform/error_text.h"
#include "platform/file_identity.h"
#include "platform/long_path.h"
#include "platform/path_changes.h"
#include "platform/path_queries.h"
#include "platform/process.h"
#include "product/product.h"
#include "uninstall/removal_guard.h"
#include "uninstall/removal_walk.h"

namespace tessaly {
namespace {

// The file's canonical path when it lies inside the directory.
std::optional<std::wstring> canonical_file_inside(std::wstring_view directory, std::wstring_view file) {
    const auto canonical_file = canonical_path(file);
    const auto canonical_directory = canonical_path(directory);
    if (!canonical_file || !canonical_directory) return std::nullopt;
    if (!starts_with_components(*canonical_file, *canonical_directory)) return std::nullopt;
    return canonical_file;
}

// The running executable's canonical path when it lies inside the directory: the
// system does not let a running executable be deleted.
std::optional<std::wstring> running_executable_inside(std::wstring_view directory) {
    const auto executable = running_executable_path();
    if (!executable) return std::nullopt;
    return canonical_file_inside(directory, *executable);
}

bool any_inside(std::wstring_view directory, const std::vector<std::wstring>& files) {
    for (const auto& file : files) {
        if (canonical_file_inside(directory, file)) return true;
    }
    return false;
}

}  // namespace

Result<bool> remove_install_dir(const InstallFolder& folder) {
    if (auto allowed = check_removal_allowed(folder); !allowed) return failure(allowed.error());
    return remove_allowed_install_dir(folder);
}

Result<bool> remove_allowed_install_dir(const InstallFolder& folder, const std::vector<std::wstring>& own_files) {
    const std::wstring& install_dir = folder.path();
    if (path_kind(install_dir) == PathKind::Missing) return true;

    const std::optional<std::wstring> kept_file = running_executable_inside(install_dir);
    clear_readonly_attribute(install_dir);
    // The marker goes last, and only when nothing else is left: a folder that
    // keeps anything (a held file) stays one that a second uninstall recognises,
    // after the registration is gone.
    if (auto emptied = remove_directory_contents(install_dir, kept_file, product::kMarkerFileName, own_files);
        !emptied) {
        return failure(emptied.error().message);
    }
    if (kept_file || any_inside(install_dir, own_files)) return path_kind(install_dir) == PathKind::Missing;

    const Status removed = remove_directory(extended_length_path(install_dir));
    if (!removed && path_kind(install_dir) != PathKind::Missing) {
        return failure(file_error("Cannot remove install directory", install_dir, removed.error()));
    }
    return true;
}

}  // namespace tessaly
