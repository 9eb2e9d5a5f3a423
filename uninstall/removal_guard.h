#pragma once
// Whether a folder may be removed as the product's install directory.
#include <string_view>

#include "platform/result.h"
#include "product/install_folder.h"

namespace tessaly {

// Allows a folder that passes the location safety rules, holds none of the
// protected folders, and is provably the product's own: it carries the ownership
// marker, or it is the registered install location and holds a product
// executable and an uninstaller. A folder that does not exist is allowed (there
// is nothing to remove); a file, and a path that cannot be asked about, are refused.
Status check_removal_allowed(const InstallFolder& folder);

}  // namespace tessaly
