#include "uninstall/removal_guard.h"

#include <optional>
#include <string>

#include "platform/comparison_key.h"
#include "paths/install_path.h"
#include "paths/location_safety.h"
#include "platform/path_components.h"
#include "platform/error_text.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "product/default_install_dir.h"
#include "product/install_location.h"
#include "product/product.h"

namespace tessaly {
namespace {

template <class Names>
bool contains_any_file(std::wstring_view directory, const Names& names) {
    for (const auto name : names) {
        if (is_regular_file(join_path(directory, name))) return true;
    }
    return false;
}

std::optional<std::wstring> registered_install_dir() {
    const auto location = query_install_location();
    if (!location) return std::nullopt;
    auto resolved = resolve_install_path(to_utf16(*location));
    if (!resolved) return std::nullopt;
    return *resolved;
}

bool is_registered_product_folder(std::wstring_view directory) {
    const auto registered = registered_install_dir();
    return registered && contains_any_file(directory, product::kProductExecutableNames) &&
           contains_any_file(directory, product::kUninstallerFileNames) &&
           same_comparison_key(directory, *registered);
}

}  // namespace

Status check_removal_allowed(std::wstring_view install_dir) {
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
    if (is_regular_file(join_path(install_dir, product::kMarkerFileName))) return {};
    if (is_registered_product_folder(install_dir)) return {};
    return failure("Refusing to remove a folder that has no " + std::string(product::kAppName) +
                   " ownership marker: " + to_utf8(install_dir));
}

}  // namespace tessaly
