#pragma once
// The start-up sequence, with its steps passed in so that each failure can be tried.
#include <cstddef>
#include <functional>
#include <string_view>

#include "app/app_config.h"
#include "app/shell_host.h"

namespace tessaly {

inline constexpr int kExitStartupFailed = 101;

struct StartupSteps {
    std::size_t config_stack_bytes = 8 * 1024 * 1024;
    std::function<Result<AppConfig>()> build_config = {};
    // Runs the shell until the process exits; returns only when it could not be built or started.
    std::function<Status(const AppConfig&, CommandHandler)> run_shell = {};
    std::function<void(std::string_view)> report = {};  // one line for standard error
};

// Builds the configuration on a thread of its own, then runs the shell with the
// command dispatcher. Returns the exit code of a failed start.
int run_startup(const StartupSteps& steps);

}  // namespace tessaly
