#include "app/startup.h"

#include "app/account_refusal.h"
#include "app/dispatcher.h"
#include "platform/thread.h"

namespace tessaly {

int run_startup(const StartupSteps& steps) {
    if (const auto refused = account_refusal(steps.account())) {
        steps.report(*refused);
        return kExitInstallFailure;
    }
    // The configuration is built on a thread with a large stack of its own; the
    // main thread keeps the executable's default stack.
    Result<AppConfig> config = failure("not built");
    const Status thread = run_on_thread_with_stack(steps.config_stack_bytes, [&] { config = steps.build_config(); });
    if (!thread) {
        steps.report("unable to create thread with 8MiB stack");
        return kExitStartupFailed;
    }
    if (!config) {
        steps.report("failed to create the generated application configuration: " + config.error());
        return kExitStartupFailed;
    }

    const Status shell = steps.run_shell(*config, dispatch_command);
    steps.report("error while running installer: " + shell.error());
    return kExitStartupFailed;
}

}  // namespace tessaly
