#include "app/procedures.h"

namespace tessaly {

// The install and uninstall engines are not part of this build yet; both
// procedures fail with a message that says so.
Result<std::string> run_install_procedure(AppHandle&, const InstallOptions&) {
    return failure("The install procedure is not available in this build");
}

Status run_uninstall_procedure(AppHandle&, const UninstallOptions&) {
    return failure("The uninstall procedure is not available in this build");
}

}  // namespace tessaly
