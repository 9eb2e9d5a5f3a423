#pragma once
// The two long procedures as the dispatcher sees them.
#include <string>

#include "platform/result.h"
#include "product/app_handle.h"
#include "product/records.h"

namespace tessaly {

// Installs the product; the value is the install directory as text.
Result<std::string> run_install_procedure(AppHandle& app, const InstallOptions& options);

// Uninstalls the product.
Status run_uninstall_procedure(AppHandle& app, const UninstallOptions& options);

}  // namespace tessaly
