#pragma once
// The page's channel as every shell speaks it: reading a message from the page,
// routing invocations to the command handler and answering each exactly once.
// A shell adds only its transport and the message kinds that belong to it (the
// stdio shell serves assets, the window shell shows dialogs).
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_config.h"
#include "app/shell_host.h"
#include "product/app_handle.h"
#include "product/records.h"

namespace tessaly {

// Deeper messages are refused: nothing the page sends comes near this, and the
// copies of a value recurse once per level.
inline constexpr int kMaxMessageDepth = 64;

struct PageMessage {
    // The message; for a refused one, whatever of its top level could be read.
    Json value;
    // Why the message is refused; nothing when it can be handled.
    std::optional<std::string> refusal;
};

// Reads one message from the page. A lone UTF-16 surrogate escape decodes to
// U+FFFD, as everywhere else in the program, so a folder name that the page
// could send never makes its invocation unreadable.
PageMessage parse_page_message(std::string_view text);

// The escapes of `text` (JSON) with every unpaired surrogate escape replaced by \ufffd.
std::string replace_lone_surrogate_escapes(std::string_view text);

Json answer_message(const Json& id, bool ok, const Json& value);
Json event_message(std::string_view event, const Json& payload);
Json error_message(std::string_view error);

// The embedded page file served under this path, or nothing.
const PageAsset* find_page_asset(const AppConfig& config, std::string_view path);

class PageChannel {
public:
    using Send = std::function<void(const Json&)>;
    using KindHandler = std::function<void(const Json& message)>;

    // `send` delivers one message to the page; answers come from any thread.
    PageChannel(std::shared_ptr<AppHandle> app, CommandHandler handler, Send send);

    // Lets the shell take the messages of a kind of its own.
    void on_kind(std::string kind, KindHandler handler);

    // Handles one message from the page. Every invocation whose id can be read
    // is answered exactly once; any other malformed message gets an error line.
    void receive(std::string_view text);

    // The same for a message refused before it could be read (one too long).
    void refuse(std::string_view error) { send_(error_message(error)); }

private:
    void invoke(const Json& request);

    std::shared_ptr<AppHandle> app_;
    CommandHandler handler_;
    Send send_;
    std::map<std::string, KindHandler, std::less<>> kinds_;
};

}  // namespace tessaly
