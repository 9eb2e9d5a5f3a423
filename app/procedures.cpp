/*
 * Connects the dispatcher's two long commands to the install and uninstall code, and turns the
 * installed directory into UTF-8 for the page.
 */
#include "app/procedures.h"

#include "app/product_install.h"
#include "platform/text.h"
#include "uninstall/uninstall_procedure.h"

namespace tessaly {

Result<std::string> run_install_procedure(AppHandle& app, const InstallOptions& options) {
    // The sink holds app by reference, so app has to outlive every progress report.
    const ProgressSink progress = [&app](std::uint8_t percent, std::string_view text) {
        emit_progress(app, percent, text);
    };
    auto installed = install_product(app.task_runtime(), progress, options);
    if (!installed) return failure(installed.error());
    return to_utf8(*installed);
}

Status run_uninstall_procedure(AppHandle& app, const UninstallOptions& options) { return run_uninstall(app, options); }

}  // namespace tessaly
