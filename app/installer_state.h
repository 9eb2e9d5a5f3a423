#pragma once
// What the page starts from, and the turn of a picked folder into an install directory.
#include <string>
#include <vector>

#include "platform/result.h"
#include "product/records.h"

namespace tessaly {

// The state for the page, from the process arguments and, when they name no
// install directory, the registered install location.
InstallerState compute_installer_state(const std::vector<std::wstring>& arguments);

// The install directory for a folder the user picked: the folder itself when it
// already is a product folder, else the product folder inside it.
Result<std::string> resolve_selected_dir(const std::string& selected_dir);

}  // namespace tessaly
