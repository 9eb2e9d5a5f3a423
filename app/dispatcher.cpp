/*
 * Answers the page's commands. The short ones are handled on the calling thread, while install and
 * uninstall become tasks on the app's runtime. Such a task decodes its options, runs the procedure
 * and shapes the outcome into an OperationResult. When it succeeds it marks the setup as completed
 * on the shared app handle, and that mark decides the exit code once the window closes.
 */
#include "app/dispatcher.h"

#include <exception>
#include <string>

#include "app/exit_codes.h"
#include "app/installer_state.h"
#include "app/procedures.h"
#include "platform/command_line.h"
#include "platform/process.h"

namespace tessaly {
namespace {

constexpr std::string_view kUninstallSuccessNote =
    "Final cleanup has been started and will remove the uninstaller after this window closes.";

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
           std::string(detail);
}

// The argument under `key`, or the argument error that names it as missing.
Result<Json> argument(const Json& args, std::string_view key, std::string_view command) {
    // Arguments that are not an object end in the same missing-key error as an object without the
    // key.
    if (args.is_object()) {
        auto found = args.find(std::string(key));
        if (found != args.end()) return *found;
    }
    return failure(invalid_args(key, command,
                                "command " + std::string(command) + " missing required key " + std::string(key)));
}

// Decodes the argument `key` with the decoder; an error carries the outer form.
template <class Decode>
auto decode_argument(const Json& args, std::string_view key, std::string_view command, Decode decode)
    -> decltype(decode(args)) {
    auto value = argument(args, key, command);
    // This error already has the outer form from argument(), so it passes unchanged; only the
    // decoder's own error is wrapped below.
    if (!value) return failure(value.error());
    auto decoded = decode(*value);
    if (!decoded) return failure(invalid_args(key, command, decoded.error()));
    return decoded;
}

// The second field carries the error text and the third the install directory, so one of the two
// is filled and the other stays empty.
OperationResult install_result(const Result<std::string>& outcome) {
    if (outcome) return {true, std::nullopt, *outcome};
    return {false, outcome.error(), std::nullopt};
}

// Here a success fills the text field as well, with the note about the cleanup, and no directory
// is given.
OperationResult uninstall_result(const Status& outcome) {
    if (outcome) return {true, std::string(kUninstallSuccessNote), std::nullopt};
    return {false, outcome.error(), std::nullopt};
}

// Runs a long command as a task: decode, run, and always answer. A task that
// fails in an unforeseen way still answers, with the runtime's own message.
template <class Decode, class Run>
void spawn_long_command(const std::shared_ptr<AppHandle>& app, std::string_view command, Json args,
                        Responder responder, Decode decode, Run run) {
    // The task can outlive this call, so it owns its command name and arguments, and the shared
    // pointer keeps the app alive. The responder is copied rather than moved, because the branch
    // for a failed spawn still answers through it.
    auto task = [app, command = std::string(command), args = std::move(args), responder, decode, run] {
        OperationResult result;
        try {
            auto options = decode_argument(args, "options", command, decode);
            // Arguments that cannot be decoded reject the call, while a procedure that fails
            // resolves it with ok false. Returning here keeps the task from answering a second
            // time.
            if (!options) return responder.reject(Json(options.error()));
            result = run(*app, *options);
            // Only a success counts: after a failed run the window still closes with the cancel
            // code.
            if (result.ok) app->note_setup_completed();
        } catch (const std::exception&) {
            result = {false, std::string("background task failed"), std::nullopt};
        }
        responder.resolve(to_json(result));
    };
    // Without a spawned task nobody else would answer, so the page gets its failure from here.
    if (!app->task_runtime().spawn(task)) {
        responder.resolve(to_json(OperationResult{false, std::string("background task failed"), std::nullopt}));
    }
}

}  // namespace

// Until a long command has succeeded this gives 1602, also while one is still running; afterwards
// it gives 0.
int closing_exit_code(const AppHandle& app) { return app.setup_completed() ? kExitSuccess : kExitCancelled; }

bool dispatch_command(const std::shared_ptr<AppHandle>& app, std::string_view command, const Json& args,
                      Responder responder) {
    if (command == "installer_get_state") {
        responder.resolve(to_json(compute_installer_state(process_arguments(), running_program())));
    } else if (command == "installer_resolve_selected_dir") {
        auto selected = decode_argument(args, "selectedDir", command, decode_string);
        // When decoding failed, its error is carried on as the result, so both kinds of failure
        // leave through the one reject below.
        auto resolved = selected ? resolve_selected_dir(*selected) : selected;
        if (resolved) {
            responder.resolve(Json(*resolved));
        } else {
            responder.reject(Json(resolved.error()));
        }
    } else if (command == "installer_install") {
        spawn_long_command(app, command, args, std::move(responder), decode_install_options,
                           [](AppHandle& a, const InstallOptions& o) {
                               return install_result(run_install_procedure(a, o));
                           });
    } else if (command == "installer_uninstall") {
        spawn_long_command(app, command, args, std::move(responder), decode_uninstall_options,
                           [](AppHandle& a, const UninstallOptions& o) {
                               return uninstall_result(run_uninstall_procedure(a, o));
                           });
    } else if (command == "installer_minimize") {
        app->minimize_main_window();
        responder.resolve(Json(nullptr));
    } else if (command == "installer_close") {
        // No confirmation and no special case: a running long command is abandoned.
        const int exit_code = closing_exit_code(*app);
        // A request that is not taken must not leave the program open, so the process is then
        // ended directly with the same code.
        if (!app->request_exit(exit_code)) exit_process(exit_code);
        responder.resolve(Json(nullptr));
    } else {
        return false;
    }
    return true;
}

}  // namespace tessaly
