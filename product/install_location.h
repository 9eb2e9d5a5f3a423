#pragma once
// The product's registered install location and the product files in a folder.
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The InstallLocation value of the product's uninstall entry, trimmed of white
// space. Nothing when the entry or the value is missing, unreadable or blank.
std::optional<std::string> query_install_location();

// True when one of the product's known executables lies in the directory as a regular file.
bool contains_product_files(std::wstring_view directory);

}  // namespace tessaly
