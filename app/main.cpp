// The process entry: builds the configuration on a thread of its own, then runs
// the shell with the command dispatcher until the page closes the application.
#include <windows.h>

#include "app/app_config.h"
#include "app/dispatcher.h"
#include "platform/process.h"
#include "platform/std_streams.h"
#include "platform/thread.h"
#include "shell/shell.h"

namespace {

constexpr int kStartupFailed = 101;
constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

int run() {
    tessaly::Result<tessaly::AppConfig> config = tessaly::failure("not built");
    const tessaly::Status thread = tessaly::run_on_thread_with_stack(
        kConfigStackBytes, [&config] { config = tessaly::build_app_config(); });
    if (!thread) {
        tessaly::write_stderr_line("unable to create thread with 8MiB stack");
        return kStartupFailed;
    }
    if (!config) {
        tessaly::write_stderr_line("failed to create the generated application configuration: " + config.error());
        return kStartupFailed;
    }

    const tessaly::Status shell = tessaly::run_shell(*config, tessaly::dispatch_command);
    tessaly::write_stderr_line("error while running installer: " + shell.error());
    return kStartupFailed;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything can load a DLL from the installer's own folder (usually Downloads).
    tessaly::restrict_dll_search_to_system_folder();
    return run();
}
