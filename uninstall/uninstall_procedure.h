#pragma once
// The uninstall: everything the product left for the current user, removed in a
// fixed order and reported to the page.
#include "platform/result.h"
#include "product/app_handle.h"
#include "product/records.h"

namespace tessaly {

// Refuses before changing anything when the folder may not be removed; after
// that removes what it can, leaves the rest to the final cleanup script and
// fails only when that script cannot be started.
Status run_uninstall(AppHandle& app, const UninstallOptions& options);

}  // namespace tessaly
