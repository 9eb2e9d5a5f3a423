/*
 * Wraps a command handler so that concurrent requests for the same long command share one run and
 * one answer. The first request starts the handler with a responder that fans its answer out to
 * the waiters; later ones either join that list or are rejected. The lock covers only the
 * bookkeeping, never the handler or a responder.
 */
#include "shell/webview/long_commands.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/slim_lock.h"

namespace tessaly {
namespace {

bool is_long_command(std::string_view command) {
    return command == "installer_install" || command == "installer_uninstall";
}

// The long command that runs and every invocation waiting for its answer.
class RunningCommand {
public:
    enum class Join { Started, Joined, Busy };

    // Busy leaves the responder with the caller and names the command that runs.
    Join join(std::string_view command, Responder& responder, std::string& running) {
        // Testing and claiming the run happen under one lock, so two simultaneous requests cannot
        // both get Started.
        std::lock_guard lock(lock_);
        if (!running_) {
            running_ = std::string(command);
            waiters_ = {std::move(responder)};
            return Join::Started;
        }
        if (*running_ != command) {
            running = *running_;
            return Join::Busy;
        }
        waiters_.push_back(std::move(responder));
        return Join::Joined;
    }

    // Ends the run and hands back who waits for its answer.
    std::vector<Responder> finish() {
        // Clearing the name and taking the list together means a request either gets this answer
        // or starts a new run.
        std::lock_guard lock(lock_);
        running_.reset();
        return std::exchange(waiters_, {});
    }

private:
    SlimLock lock_;
    std::optional<std::string> running_;
    std::vector<Responder> waiters_;
};

}  // namespace

CommandHandler one_long_command_at_a_time(CommandHandler handler) {
    // Shared by the returned handler and the responder below, since an answer may arrive after the
    // call has returned.
    auto state = std::make_shared<RunningCommand>();
    return [handler = std::move(handler), state](const std::shared_ptr<AppHandle>& app, std::string_view command,
                                                 const Json& args, Responder responder) {
        if (!is_long_command(command)) return handler(app, command, args, std::move(responder));
        std::string running;
        switch (state->join(command, responder, running)) {
        case RunningCommand::Join::Joined:
            return true;
        case RunningCommand::Join::Busy:
            responder.reject(Json(running + " is still running"));
            return true;
        case RunningCommand::Join::Started:
            break;
        }
        // The run ends before anyone is answered, so a waiter that reacts by asking again starts
        // afresh.
        Responder everyone{
            [state](const Json& value) {
                for (auto& waiter : state->finish()) waiter.resolve(value);
            },
            [state](const Json& error) {
                for (auto& waiter : state->finish()) waiter.reject(error);
            },
        };
        if (handler(app, command, args, std::move(everyone))) return true;
        // The handler declined the command, so the claim is dropped; otherwise later requests
        // would join a run that never answers.
        state->finish();
        return false;
    };
}

}  // namespace tessaly
