#pragma once
// Removing the product's install directory behind the removal guard.
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "product/install_folder.h"

namespace tessaly {

// Checks the folder with check_removal_allowed, then deletes its content and the
// folder itself. The running executable stays when it lies inside, and with it
// the folders that lead to it. The value is whether the folder is gone.
Result<bool> remove_install_dir(const InstallFolder& folder);

// The same removal for a folder that check_removal_allowed has already allowed,
// for a caller that has since removed the registration the guard may rest on.
// The run's own files inside (its open log) stay, like the running executable.
Result<bool> remove_allowed_install_dir(const InstallFolder& folder, const std::vector<std::wstring>& own_files = {});

}  // namespace tessaly
