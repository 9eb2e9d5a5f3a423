#include "app/procedures.h"

#include "uninstall/uninstall_procedure.h"

namespace tessaly {

// The install engine is not part of this build yet: the install fails with a message that says so.
Result<std::string> run_install_procedure(AppHandle&, const InstallOptions&) {
    return failure("The install procedure is not available in this build");
}

Status run_uninstall_procedure(AppHandle& app, const UninstallOptions& options) { return run_uninstall(app, options); }

}  // namespace tessaly
