#include "uninstall/removal_guard.h"

#include <optional>
#include <string>

#include "paths/location_safety.h"
#include "platform/error_text.h"
#include "platform/path_queries.h"
#include "platform/text.h"
#include "product/install_location.h"
#include "product/product.h"

namespace tessaly {
namespace {

template <class Names>
bool contains_any_file(const InstallFolder& folder, const Names& names) {
    for (const auto name : names) {
        if (is_regular_file(folder.child(name))) return true;
    }
    return false;
}

bool is_registered_product_folder(const InstallFolder& folder) {
    const auto registered = InstallFolder::registered();
    return registered && registered->is(folder) && contains_any_file(folder, product::kProductExecutableNames) &&
           contains_any_file(folder, product::kUninstallerFileNames);
}

}  // namespace

Status check_removal_allowed(const InstallFolder& folder) {
    const std::wstring& install_dir = folder.path();
    if (auto safe = check_location_safety(install_dir); !safe) return safe;
    const auto kind = path_kind(install_dir);
    // A folder that cannot be asked about may well be there.
    if (!kind) return failure(file_error("Cannot read install directory", install_dir, kind.error()));
    if (*kind == PathKind::File) return failure("Install path is not a directory: " + to_utf8(install_dir));
    if (*kind == PathKind::Missing) return {};
    // A stray marker must not make the user's or the system's folders removable with their parent.
    if (contains_protected_folder(install_dir)) {
        return failure("For safety, the selected path cannot be a system or user data root: " + to_utf8(install_dir));
    }
    if (is_regular_file(folder.child(product::kMarkerFileName))) return {};
    if (is_registered_product_folder(folder)) return {};
    return failure("Refusing to remove a folder that has no " + std::string(product::kAppName) +
                   " ownership marker: " + to_utf8(install_dir));
}

}  // namespace tessaly
