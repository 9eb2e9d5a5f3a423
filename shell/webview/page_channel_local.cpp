/*
 * Turns the page's JSON text into a typed record and builds the answers and events that go back.
 * The id of a message stays raw JSON, whatever its type, so that an answer can carry it back
 * unchanged.
 */
#include "shell/webview/page_channel_local.h"

namespace tessaly {
namespace {

std::string string_field(const Json& message, const char* key) {
    const auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::optional<PageMessage> parse_page_message(std::string_view text) {
    // With exceptions off, text that does not parse gives a discarded value, which is not an
    // object, so the check below rejects both cases.
    Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object()) return std::nullopt;
    PageMessage parsed;
    parsed.id = message.value("id", Json(nullptr));
    const std::string kind = string_field(message, "kind");
    if (kind == "invoke") {
        const auto cmd = message.find("cmd");
        if (cmd == message.end() || !cmd->is_string()) return std::nullopt;
        parsed.command = cmd->get<std::string>();
        parsed.args = message.value("args", Json::object());
        return parsed;
    }
    if (kind == "dialog") {
        parsed.kind = PageMessageKind::Dialog;
        parsed.dialog = string_field(message, "dialog");
        parsed.text = string_field(message, parsed.dialog == "confirm" ? "message" : "defaultPath");
        return parsed;
    }
    return std::nullopt;
}

Json answer_message(const Json& id, bool ok, const Json& value) {
    Json message{{"kind", "answer"}, {"id", id}, {"ok", ok}};
    // The outcome picks the key: id 7 with ok false gives
    // {"kind":"answer","id":7,"ok":false,"error":...}.
    message[ok ? "value" : "error"] = value;
    return message;
}

Json event_message(std::string_view event, const Json& payload) {
    return Json{{"kind", "event"}, {"event", event}, {"payload", payload}};
}

}  // namespace tessaly
