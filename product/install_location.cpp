#include "product/install_location.h"

#include "platform/path_components.h"
#include "platform/path_queries.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "product/product.h"

namespace tessaly {

// Read through the registry API rather than from reg.exe's printed output: reg.exe
// prints in the console's code page, which loses every character of a path outside
// it (a Chinese user name in the profile folder, for one).
std::optional<std::string> query_install_location() {
    const auto value = read_user_string_value(product::kUninstallSubkey, product::kInstallLocationValue);
    if (!value) return std::nullopt;
    const std::wstring_view trimmed = trim_whitespace(std::wstring_view(*value));
    if (trimmed.empty()) return std::nullopt;
    return to_utf8(trimmed);
}

bool contains_product_files(std::wstring_view directory) {
    for (const auto name : product::kProductFileNames) {
        if (is_regular_file(join_path(directory, name))) return true;
    }
    return false;
}

}  // namespace tessaly
