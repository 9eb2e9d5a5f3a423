// The process entry of both shells' executables.
#include <windows.h>

#include "app/help.h"
#include "app/startup.h"
#include "app/unattended.h"
#include "platform/process.h"
#include "platform/std_streams.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything can load a DLL from the installer's own folder (usually Downloads).
    tessaly::restrict_dll_search_to_system_folder();
    // --help and /? print the options and the exit codes, in every mode.
    if (const auto exit_code = tessaly::show_help_if_asked()) return *exit_code;
    // --silent and --passive run without the page, and so without WebView2.
    if (const auto exit_code = tessaly::run_unattended_if_asked(tessaly::run_in_progress_window)) return *exit_code;
    return tessaly::run_startup({
        .build_config = tessaly::build_app_config,
        .run_shell = tessaly::run_shell,
        .report = tessaly::write_stderr_line,
    });
}
