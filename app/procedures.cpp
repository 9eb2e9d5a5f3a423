#include "app/procedures.h"

#include "install/install_procedure.h"
#include "platform/text.h"

namespace tessaly {

Result<std::string> run_install_procedure(AppHandle& app, const InstallOptions& options) {
    const ProgressSink progress = [&app](std::uint8_t percent, std::string_view text) {
        emit_progress(app, percent, text);
    };
    auto installed = run_install(app.task_runtime(), progress, options);
    if (!installed) return failure(installed.error());
    return to_utf8(*installed);
}

// The uninstall engine is not part of this build yet.
Status run_uninstall_procedure(AppHandle&, const UninstallOptions&) {
    return failure("The uninstall procedure is not available in this build");
}

}  // namespace tessaly
