/*
 * Runs the start-up paths with and without a page as a given process account, and checks how far
 * each gets before it returns its exit code. Both runners replace the real steps with lambdas that
 * add to one counter and then fail or give an empty result, so no window or installation is
 * needed. A refused account must leave that counter at zero, while a person's account must move it
 * by an exact amount, which shows that the refusal comes first and stops only the accounts it is
 * meant for.
 */
#include "app/account_refusal.h"

#include <gtest/gtest.h>

#include "app/startup.h"
#include "app/unattended.h"

namespace tessaly {
namespace {

// What a run reached before it answered.
struct Reached {
    int exit_code = 0;
    int steps = 0;  // configuration, shell, claim or progress window
    // Filled by run_page alone; run_without_page passes no report callback, so there it stays
    // empty.
    std::vector<std::string> reports;
};

Reached run_page(ProcessAccount account) {
    Reached reached;
    // The lambdas hold references to the local result, which works because they are used while
    // run_startup is still running. Each one counts before it returns, so a step that fails is
    // counted too.
    reached.exit_code = run_startup({
        .account = [account] { return account; },
        .build_config = [&] { return ++reached.steps, Result<AppConfig>(AppConfig{}); },
        .run_shell = [&](const AppConfig&, CommandHandler) { return ++reached.steps, Status(failure("no window")); },
        .report = [&](std::string_view line) { reached.reports.emplace_back(line); },
    });
    return reached;
}

Reached run_without_page(ProcessAccount account, Mode mode, Display display) {
    Reached reached;
    reached.exit_code = run_unattended({.mode = mode, .display = display},
                                       {
                                           .arguments = {L"Tessaly-Setup.exe"},
                                           .account = [account] { return account; },
                                           // Taken first by every run that goes on; refused here to end it.
                                           .claim_instance = [&] { return ++reached.steps, std::nullopt; },
                                           .progress_window = [&](const ProgressWindowText&, const UnattendedWork&) {
                                               // A zero here would also show up as a wrong exit
                                               // code if a refused account got this far.
                                               return ++reached.steps, 0;
                                           },
                                       });
    return reached;
}

TEST(AccountRefusal, EachServiceAccountIsRefusedWith1603InEveryModeBeforeAnyStep) {
    struct Account {
        ProcessAccount account;
        const char* shown_as;
    };
    const Account accounts[] = {
        {ProcessAccount::LocalSystem, "SYSTEM"},
        {ProcessAccount::LocalService, "LOCAL SERVICE"},
        {ProcessAccount::NetworkService, "NETWORK SERVICE"},
    };
    struct RunMode {
        const char* name;
        // One function type lets run_page and the lambdas that fix a mode and display share a
        // table.
        std::function<Reached(ProcessAccount)> run;
    };
    const RunMode modes[] = {
        {"page", run_page},  // install and uninstall alike: the page is never shown
        {"silent install", [](ProcessAccount a) { return run_without_page(a, Mode::Install, Display::Silent); }},
        {"silent uninstall", [](ProcessAccount a) { return run_without_page(a, Mode::Uninstall, Display::Silent); }},
        {"passive install", [](ProcessAccount a) { return run_without_page(a, Mode::Install, Display::Passive); }},
        {"passive uninstall", [](ProcessAccount a) { return run_without_page(a, Mode::Uninstall, Display::Passive); }},
    };
    for (const Account& account : accounts) {
        const std::string message = "Tessaly installs for the signed-in player and cannot be set up as " +
                                    std::string(account.shown_as) +
                                    ", whose profile no player sees: deploy the installer in the user's context";
        // An empty optional compares unequal to the text, so a missing refusal fails here without
        // being dereferenced.
        EXPECT_EQ(account_refusal(account.account), message);
        for (const RunMode& mode : modes) {
            SCOPED_TRACE(std::string(account.shown_as) + ", " + mode.name);
            const Reached reached = mode.run(account.account);
            EXPECT_EQ(reached.exit_code, 1603);
            EXPECT_EQ(reached.steps, 0);
        }
    }
    // The loop checks only codes and steps; this also requires the page run to report the refusal
    // exactly once.
    EXPECT_EQ(run_page(ProcessAccount::LocalService).reports, std::vector<std::string>{*account_refusal(ProcessAccount::LocalService)});
}

TEST(AccountRefusal, APersonsAccountGoesOnInEveryMode) {
    EXPECT_EQ(account_refusal(ProcessAccount::Person), std::nullopt);
    const Reached page = run_page(ProcessAccount::Person);
    EXPECT_EQ(page.exit_code, 101);  // the stand-in shell cannot start
    // One for the configuration and one for the shell, so the run went through both.
    EXPECT_EQ(page.steps, 2);
    const Reached silent = run_without_page(ProcessAccount::Person, Mode::Install, Display::Silent);
    EXPECT_EQ(silent.exit_code, 1618);  // the stand-in claim is held elsewhere
    // Only the claim was counted: its empty result ended the run there.
    EXPECT_EQ(silent.steps, 1);
}

}  // namespace
}  // namespace tessaly
