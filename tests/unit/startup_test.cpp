/*
 * Drives run_startup with replaceable steps and checks the exit code, the reported lines and how
 * often the shell step ran. A test passes only the steps it cares about to start, which fills in
 * the others and records the run in a StartRun. The failure cases stop at the thread, the
 * configuration and the shell in turn.
 */
#include "app/startup.h"

#include <gtest/gtest.h>


namespace tessaly {
namespace {

struct StartRun {
    int exit_code;
    std::vector<std::string> reports;
    int shell_runs = 0;
};

StartRun start(StartupSteps steps) {
    StartRun run{};
    steps.report = [&](std::string_view line) { run.reports.emplace_back(line); };
    if (!steps.build_config) steps.build_config = [] { return Result<AppConfig>(AppConfig{}); };
    // Copied before run_shell is replaced, so that the wrapper calls the test's own shell and not
    // itself.
    auto shell = steps.run_shell;
    steps.run_shell = [&, shell](const AppConfig& c, CommandHandler h) {
        ++run.shell_runs;
        return shell ? shell(c, std::move(h)) : Status(failure("no window"));
    };
    run.exit_code = run_startup(steps);
    return run;
}

TEST(Startup, EveryFailureEndsWithCode101AndOneLine) {
    // A stack this large cannot be reserved, so creating the thread fails; the expected text still
    // says 8MiB.
    const StartRun no_thread = start({.config_stack_bytes = SIZE_MAX / 2});
    EXPECT_EQ(no_thread.exit_code, 101);
    EXPECT_EQ(no_thread.reports, std::vector<std::string>{"unable to create thread with 8MiB stack"});
    EXPECT_EQ(no_thread.shell_runs, 0);

    const StartRun no_config = start({.build_config = [] { return Result<AppConfig>(failure("asset missing")); }});
    EXPECT_EQ(no_config.exit_code, 101);
    EXPECT_EQ(no_config.reports,
              std::vector<std::string>{"failed to create the generated application configuration: asset missing"});
    EXPECT_EQ(no_config.shell_runs, 0);

    const StartRun no_shell = start({});
    EXPECT_EQ(no_shell.exit_code, 101);
    EXPECT_EQ(no_shell.reports, std::vector<std::string>{"error while running installer: no window"});
}

TEST(Startup, BuildsTheConfigurationOnAnotherThreadAndHandsItToTheShell) {
    const DWORD main_thread = GetCurrentThreadId();
    // No thread has the id 0, so the inequality below would hold even if the builder never ran;
    // the identifier check proves that it did.
    DWORD config_thread = 0;
    std::string seen_identifier;
    start({.build_config =
               [&] {
                   config_thread = GetCurrentThreadId();
                   AppConfig config;
                   config.identifier = "built";
                   return Result<AppConfig>(config);
               },
           .run_shell = [&](const AppConfig& config, CommandHandler) {
               seen_identifier = config.identifier;
               return Status(failure("stop"));
           }});
    EXPECT_NE(config_thread, main_thread);
    EXPECT_EQ(seen_identifier, "built");
}

}  // namespace
}  // namespace tessaly
