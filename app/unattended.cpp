/*
 * Carries out an install, repair, verify or uninstall from the command line and turns its end into
 * an exit code. The arguments become options, the account and the one-setup claim are checked, and
 * a worker function then returns an Outcome, which is logged and handed back as the code. Progress
 * of an install or uninstall passes through a wrapper that logs each change of stage before the
 * window, or nothing at all, receives it. The log is opened before the checks, so that a refusal
 * is recorded too.
 */
#include "app/unattended.h"

#include <cstdint>
#include <string>

#include "app/account_refusal.h"
#include "app/app_config.h"
#include "app/exit_codes.h"
#include "app/installer_state.h"
#include "app/product_install.h"
#include "app/unattended_log.h"
#include "app/usage_text.h"
#include "platform/command_line.h"
#include "platform/std_streams.h"
#include "platform/text.h"
#include "product/app_handle.h"
#include "product/install_folder.h"
#include "product/install_location.h"
#include "product/product.h"
#include "uninstall/uninstall_procedure.h"

namespace tessaly {
namespace {

constexpr char kAnotherSetupRunning[] = "Another setup of Tessaly is running; try again once it has ended";
constexpr char kNoInstallation[] = "No installation of Tessaly is registered for this user; name its folder with --install-dir";
constexpr char kNotUnderstood[] = "The command line is not understood: ";

// How a worker ended: the code for the caller and the text for the log's result line. That line
// says "success" only for kExitSuccess.
struct Outcome {
    int exit_code = kExitSuccess;
    std::string message;
};

// Keeps a full drive apart from other failures: it ends with 112, any other error with 1603.
Outcome failed(const Error& error) { return {exit_code_of_failure(error), error.message()}; }

// The arguments after the program path, as a command line would carry them.
std::string argument_text(const std::vector<std::wstring>& arguments) {
    std::wstring text;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (i > 1) text += L' ';
        // Quoted again, so that a folder with a space in its name still reads as one argument in
        // the log.
        text += quote_argument(arguments[i]);
    }
    return to_utf8(text);
}

// The host of an uninstall without a page: its progress goes to the sink.
class UnattendedApp : public AppHandle {
public:
    // Only a reference is kept, so the sink must outlive this object.
    explicit UnattendedApp(const ProgressSink& progress) : progress_(progress) {}

    void emit(std::string_view, const Json& payload) override {
        // The event's name is not looked at: whatever the procedure emits goes to the sink, and a
        // missing field becomes 0 percent or an empty text.
        progress_(payload.value("percent", std::uint8_t{0}), payload.value("text", std::string()));
    }
    void minimize_main_window() override {}
    bool request_exit(int) override { return false; }
    TaskRuntime& task_runtime() override { return runtime_; }

private:
    const ProgressSink& progress_;
    TaskRuntime runtime_;
};

// A repair takes the same path as an install; only the flag passed to the engine and the word in
// the message differ.
Outcome install(const UnattendedOptions& options, const std::vector<std::wstring>& arguments, const RunExtras& extras,
                const ProgressSink& progress) {
    InstallOptions install;
    install.extras = extras;
    // Where the page would offer: --install-dir, else the registered folder, else the default one.
    install.install_dir = compute_installer_state(arguments).default_install_dir;
    install.create_desktop_shortcut = options.create_desktop_shortcut;
    install.create_start_menu_shortcut = options.create_start_menu_shortcut;
    // Never started: whoever runs this waits for the process and all it leaves running.
    install.run_after_install = false;
    install.repair = options.repair;
    TaskRuntime runtime;
    auto installed = install_product(runtime, progress, install);
    if (!installed) return failed(installed.error());
    return {kExitSuccess, "Tessaly " + std::string(product::kVersion) + (options.repair ? " repaired in " : " installed in ") +
                              to_utf8(*installed)};
}

// Reads every recorded file back; each missing or changed one is a line of the log.
Outcome verify(const UnattendedOptions& options, UnattendedLog& log) {
    std::wstring requested;
    // The named folder comes before the registered one. Unlike an install, this does not fall back
    // to the default directory: without either folder the run ends with 1605.
    if (options.install_dir) {
        requested = *options.install_dir;
    } else if (auto registered = query_install_location()) {
        requested = to_utf16(*registered);
    } else {
        return {kExitNotInstalled, kNoInstallation};
    }
    const auto folder = InstallFolder::resolve(requested);
    if (!folder) return failed(folder.error());
    auto damaged = verify_product(folder->path());
    // A check that could not be made ends as a failure, so that it is not mistaken for the damage
    // code 1610.
    if (!damaged) return failed(damaged.error());
    const std::string where = "Tessaly in " + to_utf8(folder->path());
    if (damaged->empty()) return {kExitSuccess, where + " is whole"};
    for (const DamagedFile& file : *damaged) {
        log.line((file.missing ? "Missing: " : "Changed: ") + to_utf8(file.relative));
    }
    // With two files missing and one changed, the log has three lines above this one and the
    // message says 3.
    return {kExitDamaged, where + " is damaged: " + std::to_string(damaged->size()) +
                              " files missing or changed; run the installer with --repair --silent to restore them"};
}

Outcome uninstall(const UnattendedOptions& options, const RunExtras& extras, const ProgressSink& progress) {
    UninstallOptions uninstall;
    uninstall.extras = extras;
    // As in verify, the default directory is not tried, so a run with neither a named nor a
    // registered folder removes nothing.
    if (options.install_dir) {
        uninstall.install_dir = to_utf8(*options.install_dir);
    } else if (auto registered = query_install_location()) {
        uninstall.install_dir = *registered;
    } else {
        // Nothing to remove: deployment tools take this code as "already done".
        return {kExitNotInstalled, kNoInstallation};
    }
    // Unlike the page's ticked box, a player's data stays unless asked for.
    uninstall.clean_local_data = options.clean_local_data;
    UnattendedApp app(progress);
    if (auto removed = run_uninstall(app, uninstall); !removed) return failed(removed.error());
    return {kExitSuccess, "Tessaly uninstalled from " + uninstall.install_dir};
}

// The value after the first --log, for the log of a command line that is not understood.
std::optional<std::wstring> log_file_named(const std::vector<std::wstring>& arguments) {
    // Stops one short of the end, so that a closing --log without a value names no file.
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == kLogOption) return arguments[i + 1];
    }
    return std::nullopt;
}

// Opens a log of its own, because the options that would have named it could not be read. The
// usage goes to standard error and to the log, and nothing is installed, removed or claimed.
int refuse_command_line(const std::string& problem, const std::vector<std::wstring>& arguments) {
    UnattendedLog log(log_file_named(arguments));
    log.line("Start: Tessaly " + std::string(product::kVersion) + " setup, arguments: " + argument_text(arguments));
    write_stderr_line(kNotUnderstood + problem);
    for (const auto& line : usage_lines(program_file_name(arguments))) {
        write_stderr_line(line);
        log.line(line);
    }
    log.line("Result: failed: " + (kNotUnderstood + problem));
    log.line("Exit code: " + std::to_string(kExitInvalidCommandLine));
    return kExitInvalidCommandLine;
}

}  // namespace

int run_unattended(const UnattendedOptions& options, const UnattendedSteps& steps) {
    UnattendedLog log(options.log_file);
    // Verify and repair are asked first, because both leave the mode at Install and mode_name
    // would call them "install".
    const char* mode = options.verify ? "verify" : options.repair ? "repair" : mode_name(options.mode);
    log.line("Start: Tessaly " + std::string(product::kVersion) + " setup, mode " + mode + ", " +
             display_name(options.display) + ", arguments: " + argument_text(steps.arguments));
    // Each return below goes through here, so that the log closes with a result and an exit code.
    auto finish = [&log](const Outcome& outcome) {
        log.line(outcome.exit_code == kExitSuccess ? "Result: success: " + outcome.message
                                                   : "Result: failed: " + outcome.message);
        log.line("Exit code: " + std::to_string(outcome.exit_code));
        return outcome.exit_code;
    };

    // Comes before the claim, so that a refused account does not hold up another setup.
    if (const auto refused = account_refusal(steps.account())) return finish({kExitInstallFailure, *refused});
    // Kept in a local until the function returns, so that the claim covers the whole work. A
    // verify needs it too, and so does not start while another setup holds it.
    const auto instance = steps.claim_instance();
    if (!instance) return finish({kExitAnotherSetupRunning, kAnotherSetupRunning});

    Outcome outcome;
    RunExtras extras;
    if (log.open_path()) extras.own_files.push_back(*log.open_path());
    extras.warn = [&log](std::string_view warning) { log.warning(warning); };
    // Captures by reference although the passive window runs it on another thread. This holds
    // because progress_window returns only after the work has ended; until then nothing here may
    // read the outcome or go out of scope.
    const UnattendedWork work = [&](const ProgressSink& shown) {
        // The same text at 10 and 40 percent and a new one at 90 give two log lines, marked 10%
        // and 90%, while the window gets all three calls. An empty text at the very start gives no
        // line.
        std::string last_stage;
        const ProgressSink progress = [&](std::uint8_t percent, std::string_view text) {
            // One line per stage, not one per file.
            if (text != last_stage) {
                last_stage = text;
                log.line("Stage: " + std::string(text) + " (" + std::to_string(percent) + "%)");
            }
            shown(percent, text);
        };
        outcome = options.mode == Mode::Uninstall ? uninstall(options, extras, progress)
                                                  : install(options, steps.arguments, extras, progress);
        // The window needs a code to answer with; the run itself reads the captured outcome, which
        // also has the message.
        return outcome.exit_code;
    };
    // Verify reports no progress, so it opens no window even with --passive.
    if (options.verify) {
        outcome = verify(options, log);
    } else if (options.display == Display::Passive) {
        // Built only for its default window title; the page's assets are not loaded.
        AppConfig config;
        steps.progress_window({config.window.title, to_utf16(product::kAppName)}, work);
    } else {
        work([](std::uint8_t, std::string_view) {});
    }
    return finish(outcome);
}

int run_unattended_command_line(const UnattendedSteps& steps) {
    auto options = read_unattended_options(steps.arguments);
    if (!options) return refuse_command_line(options.error(), steps.arguments);
    // Nothing to repair or verify with: the run says so rather than uninstall.
    if (!steps.program.has_payload && !options->repair && !options->verify) {
        options->mode = Mode::Uninstall;
        // Set here so that uninstall() takes this folder and does not turn to the registered
        // location. A folder named on the command line is kept.
        if (!options->install_dir) options->install_dir = steps.program.folder;
    }
    return run_unattended(*options, steps);
}

std::optional<int> run_unattended_if_asked(const ProgressWindow& progress_window) {
    std::vector<std::wstring> arguments = process_arguments();
    // A lone --uninstall does not count as asking: it returns nothing here, and the page then runs
    // in uninstall mode.
    if (!asks_for_unattended_run(arguments)) return std::nullopt;
    return run_unattended_command_line({
        .arguments = std::move(arguments),
        .account = current_process_account,
        .program = running_program(),
        .claim_instance = [] { return SingleInstance::claim(AppConfig().identifier); },
        .progress_window = progress_window,
    });
}

}  // namespace tessaly
