// The stand-in host: the page's channel on standard input and output. A driver
// (a test, or the preview, which relays for a page running in a browser) writes
// invocations and reads answers and events. Dialogs are the driver's own business.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/process.h"
#include "platform/std_streams.h"
#include "shell/shell.h"
#include "shell/stdio/base64.h"
#include "shell/stdio/stdio_channel.h"

namespace tessaly {
namespace {

class StdioApp : public AppHandle {
public:
    explicit StdioApp(StdioChannel& channel) : channel_(channel) {}

    void emit(std::string_view event, const Json& payload) override {
        channel_.send(Json{{"kind", "event"}, {"event", event}, {"payload", payload}});
    }

    void minimize_main_window() override { channel_.send(Json{{"kind", "window"}, {"action", "minimize"}}); }

    bool request_exit(int exit_code) override {
        exit_code_ = exit_code;
        return true;
    }

    TaskRuntime& task_runtime() override {
        std::call_once(runtime_created_, [this] { runtime_ = std::make_unique<TaskRuntime>(); });
        return *runtime_;
    }

    std::optional<int> requested_exit() const {
        const int code = exit_code_.load();
        return code == kNoExit ? std::nullopt : std::optional<int>(code);
    }

private:
    static constexpr int kNoExit = -1;
    StdioChannel& channel_;
    std::atomic<int> exit_code_{kNoExit};
    std::once_flag runtime_created_;
    std::unique_ptr<TaskRuntime> runtime_;
};

Json error_line(std::string_view error) { return Json{{"kind", "error"}, {"error", error}}; }

Json answer(const Json& id, bool ok, const Json& value) {
    Json message{{"kind", "answer"}, {"id", id}, {"ok", ok}};
    message[ok ? "value" : "error"] = value;
    return message;
}

void serve_asset(StdioChannel& channel, const AppConfig& config, const Json& request) {
    Json reply{{"kind", "asset"}, {"id", request.value("id", Json(nullptr))}};
    const auto path = request.find("path");
    const auto found = (path != request.end() && path->is_string()) ? config.assets.find(path->get<std::string>())
                                                                     : config.assets.end();
    if (found == config.assets.end()) {
        reply["status"] = 404;
    } else {
        reply["status"] = 200;
        reply["mime"] = found->second.mime;
        reply["base64"] = base64_encode(found->second.bytes);
    }
    channel.send(reply);
}

void invoke(StdioChannel& channel, const std::shared_ptr<StdioApp>& app, const CommandHandler& handler,
            const Json& request) {
    const Json id = request.value("id", Json(nullptr));
    const auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) {
        channel.send(answer(id, false, "invalid invoke message: `cmd` must be a string"));
        return;
    }
    const Json args = request.value("args", Json::object());
    Responder responder{
        [&channel, id](const Json& value) { channel.send(answer(id, true, value)); },
        [&channel, id](const Json& error) { channel.send(answer(id, false, error)); },
    };
    const std::string name = cmd->get<std::string>();
    if (!handler(app, name, args, responder)) channel.send(answer(id, false, "command " + name + " not found"));
}

// Parses one input line; the parser's exceptions end here.
std::optional<Json> parse_line(const std::string& line, std::string& error) {
    try {
        return Json::parse(line);
    } catch (const Json::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

void handle_line(StdioChannel& channel, const std::shared_ptr<StdioApp>& app, const AppConfig& config,
                 const CommandHandler& handler, const std::string& line) {
    if (line.empty()) return;
    std::string parse_error;
    const auto message = parse_line(line, parse_error);
    if (!message) return channel.send(error_line("input is not JSON: " + parse_error));
    if (!message->is_object()) return channel.send(error_line("input is not a JSON object"));

    const auto kind = message->find("kind");
    if (kind == message->end() || !kind->is_string()) return channel.send(error_line("message has no `kind`"));
    if (*kind == "invoke") return invoke(channel, app, handler, *message);
    if (*kind == "asset") return serve_asset(channel, config, *message);
    channel.send(error_line("unknown message kind: " + kind->get<std::string>()));
}

}  // namespace

Status run_shell(const AppConfig& config, CommandHandler handler) {
    // This function never returns, so the channel outlives every task that answers on it.
    StdioChannel channel;
    auto app = std::make_shared<StdioApp>(channel);
    channel.send(Json{{"kind", "ready"}});

    StdinLineReader input;
    while (auto line = input.next_line()) {
        handle_line(channel, app, config, handler, *line);
        if (auto code = app->requested_exit()) exit_process(*code);
    }
    // The end of input is the window being closed.
    exit_process(0);
}

}  // namespace tessaly
