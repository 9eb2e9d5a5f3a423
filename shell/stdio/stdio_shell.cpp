// The stand-in host: the page's channel on standard input and output. A driver
// (a test, or the preview, which relays for a page running in a browser) writes
// invocations and reads answers and events. Dialogs are the driver's own business.
#include <atomic>
#include <memory>
#include <optional>

#include "app/dispatcher.h"
#include "app/shell_host.h"
#include "platform/process.h"
#include "platform/std_streams.h"
#include "shell/page_channel.h"
#include "shell/stdio/base64.h"
#include "shell/stdio/stdio_channel.h"

namespace tessaly {
namespace {

// Longer lines are refused: nothing the page sends comes near this.
constexpr std::size_t kMaxLineBytes = 4 * 1024 * 1024;

class StdioApp : public AppHandle {
public:
    explicit StdioApp(StdioChannel& channel) : channel_(channel) {}

    void emit(std::string_view event, const Json& payload) override { channel_.send(event_message(event, payload)); }

    void minimize_main_window() override { channel_.send(Json{{"kind", "window"}, {"action", "minimize"}}); }

    bool request_exit(int exit_code) override {
        exit_code_ = exit_code;
        return true;
    }

    TaskRuntime& task_runtime() override { return runtime_.get(); }

    // What the install left running, such as removing an upgrade's replaced files, ends before the process.
    void finish_lingering_work() { runtime_.finish_lingering_work(); }

    std::optional<int> requested_exit() const {
        const int code = exit_code_.load();
        return code == kNoExit ? std::nullopt : std::optional<int>(code);
    }

private:
    static constexpr int kNoExit = -1;
    StdioChannel& channel_;
    std::atomic<int> exit_code_{kNoExit};
    TaskRuntimeOnDemand runtime_;
};

// The page's files come as `asset` messages, standing in for the window's virtual host.
Json asset_reply(const AppConfig& config, const Json& request) {
    Json reply{{"kind", "asset"}, {"id", request.value("id", Json(nullptr))}};
    const auto path = request.find("path");
    const PageAsset* asset = (path != request.end() && path->is_string())
                                 ? find_page_asset(config, path->get<std::string>())
                                 : nullptr;
    if (!asset) {
        reply["status"] = 404;
        return reply;
    }
    reply["status"] = 200;
    reply["mime"] = asset->mime;
    reply["base64"] = base64_encode(asset->bytes);
    return reply;
}

}  // namespace

Status run_shell(const AppConfig& config, CommandHandler handler) {
    // This function never returns, so the channel outlives every task that answers on it.
    StdioChannel output;
    auto app = std::make_shared<StdioApp>(output);
    PageChannel channel(app, std::move(handler), [&output](const Json& message) { output.send(message); });
    channel.on_kind("asset", [&](const Json& request) { output.send(asset_reply(config, request)); });
    output.send(Json{{"kind", "ready"}});

    StdinLineReader input(kMaxLineBytes);
    while (auto line = input.next_line()) {
        if (line->too_long) {
            channel.refuse("input line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
        } else {
            channel.receive(line->text);
        }
        if (auto code = app->requested_exit()) {
            app->finish_lingering_work();
            exit_process(*code);
        }
    }
    // The end of input is the window being closed.
    app->finish_lingering_work();
    exit_process(closing_exit_code(*app));
}

}  // namespace tessaly
