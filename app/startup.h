#pragma once
// The start-up sequence, with its steps passed in so that each failure can be tried.
#include <cstddef>
#include <functional>
#include <string_view>

#include "app/app_config.h"
#include "app/exit_codes.h"
#include "app/shell_host.h"
#include "platform/user_account.h"

namespace tessaly {

inline constexpr int kExitStartupFailed = 101;

struct StartupSteps {
    // The account the process runs in: a service account gets no window, which nobody would see.
    std::function<ProcessAccount()> account = current_process_account;
    std::size_t config_stack_bytes = 8 * 1024 * 1024;
    std::function<Result<AppConfig>()> build_config = {};
    // Runs the shell until the process exits; returns only when it could not be built or started.
    std::function<Status(const AppConfig&, CommandHandler)> run_shell = {};
    std::function<void(std::string_view)> report = {};  // one line for standard error
};

// Refuses a service account with the install failure code, else builds the
// configuration on a thread of its own, then runs the shell with the command
// dispatcher. Returns the exit code of a refused or failed start.
int run_startup(const StartupSteps& steps);

}  // namespace tessaly
