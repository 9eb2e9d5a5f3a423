#include "shell/page_channel.h"

#include <utility>

namespace tessaly {
namespace {

// As long as the six-character escape it replaces, so the output never outgrows the space reserved
// from the input's size.
constexpr std::string_view kReplacementEscape = "\\ufffd";

// The value of a hexadecimal digit, or nothing.
std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// The code unit of a \uXXXX escape starting at `at`, or nothing.
std::optional<unsigned> unicode_escape_at(std::string_view text, std::size_t at) {
    // `at` may lie past the end when the caller looks for a second escape; the length test comes
    // first and keeps the indexing in range.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const auto digit = hex_digit(text[i]);
        if (!digit) return std::nullopt;
        value = value * 16 + *digit;
    }
    return value;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool opens_container(Json::parse_event_t event) {
    return event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
}

// What Json::parse(text, callback) does, through the callback's reader alone:
// Json::parse compiles nlohmann's reader a second time, for a parse without a
// callback, which this program never runs (some 5 KB).
Json parse_with_callback(const std::string& text, const Json::parser_callback_t& callback) {
    Json result;
    nlohmann::detail::json_sax_dom_callback_parser<Json> reader(result, callback, true);
    auto input = nlohmann::detail::input_adapter(text);
    nlohmann::detail::parser<Json, decltype(input)>(std::move(input)).sax_parse(&reader, true);
    if (result.is_discarded()) result = nullptr;  // the callback dropped the top level
    return result;
}

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string || c != '\\') {
            // A quote that reaches this line is unescaped, since \" is copied as a pair below, so
            // it starts or ends a string.
            if (c == '"') in_string = !in_string;
            out += c;
            continue;
        }
        const auto unit = unicode_escape_at(text, i);
        if (!unit) {  // another escape: copy it whole so that \" or \\ does not end the string
            out += text.substr(i, 2);
            ++i;
            continue;
        }
        if (is_high_surrogate(*unit)) {
            const auto next = unicode_escape_at(text, i + 6);
            if (next && is_low_surrogate(*next)) {
                out += text.substr(i, 12);
                i += 11;
                continue;
            }
            out += kReplacementEscape;
        } else if (is_low_surrogate(*unit)) {
            out += kReplacementEscape;
        } else {
            out += text.substr(i, 6);
        }
        i += 5;
    }
    return out;
}

PageMessage parse_page_message(std::string_view text) {
    bool too_deep = false;
    // Containers below the limit are dropped while parsing, without recursion,
    // so that the top level (and with it the id) can still be read.
    const auto limit_depth = [&](int depth, Json::parse_event_t event, Json&) {
        if (!opens_container(event) || depth < kMaxMessageDepth) return true;
        too_deep = true;
        return false;
    };
    try {
        PageMessage message{parse_with_callback(replace_lone_surrogate_escapes(text), limit_depth), std::nullopt};
        if (too_deep) {
            message.refusal = "message is nested more than " + std::to_string(kMaxMessageDepth) + " levels deep";
        }
        return message;
    } catch (const Json::exception& e) {
        return {Json(), "input is not JSON: " + std::string(e.what())};
    }
}

Json answer_message(const Json& id, bool ok, const Json& value) {
    Json message{{"kind", "answer"}, {"id", id}, {"ok", ok}};
    message[ok ? "value" : "error"] = value;
    return message;
}

Json event_message(std::string_view event, const Json& payload) {
    return Json{{"kind", "event"}, {"event", event}, {"payload", payload}};
}

Json error_message(std::string_view error) { return Json{{"kind", "error"}, {"error", error}}; }

const PageAsset* find_page_asset(const AppConfig& config, std::string_view path) {
    const auto found = config.assets.find(path);
    return found == config.assets.end() ? nullptr : &found->second;
}

PageChannel::PageChannel(std::shared_ptr<AppHandle> app, CommandHandler handler, Send send)
    : app_(std::move(app)), handler_(std::move(handler)), send_(std::move(send)) {}

// A second handler for the same kind replaces the first. One registered for "invoke" is never
// called, because receive tests for that kind before it looks here.
void PageChannel::on_kind(std::string kind, KindHandler handler) { kinds_[std::move(kind)] = std::move(handler); }

void PageChannel::receive(std::string_view text) {
    if (text.empty()) return;
    const PageMessage message = parse_page_message(text);
    const Json& value = message.value;
    // A refused message skips this test: bad JSON yields a null value, and its own reason would be
    // lost here.
    if (!message.refusal && !value.is_object()) return send_(error_message("input is not a JSON object"));

    const auto kind = value.is_object() ? value.find("kind") : value.end();
    const bool has_kind = value.is_object() && kind != value.end() && kind->is_string();
    if (message.refusal) {
        // An invocation whose id survived is answered, so that its caller never waits for ever.
        if (has_kind && *kind == "invoke" && value.contains("id")) {
            return send_(answer_message(value["id"], false, *message.refusal));
        }
        return send_(error_message(*message.refusal));
    }
    if (!has_kind) return send_(error_message("message has no `kind`"));
    if (*kind == "invoke") return invoke(value);
    const auto shell_kind = kinds_.find(kind->get<std::string>());
    if (shell_kind != kinds_.end()) return shell_kind->second(value);
    send_(error_message("unknown message kind: " + kind->get<std::string>()));
}

void PageChannel::invoke(const Json& request) {
    const Json id = request.value("id", Json(nullptr));
    const auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) {
        return send_(answer_message(id, false, "invalid invoke message: `cmd` must be a string"));
    }
    const Json args = request.value("args", Json::object());
    // The responder captures copies of the sender and the id, not `this` or the request, so the
    // handler can keep it and answer after this call has returned.
    const Send send = send_;
    Responder responder{
        [send, id](const Json& value) { send(answer_message(id, true, value)); },
        [send, id](const Json& error) { send(answer_message(id, false, error)); },
    };
    const std::string name = cmd->get<std::string>();
    // False means that the handler did not take the command, and the answer is then sent here. A
    // handler that returns false must therefore not have used the responder, or the page would get
    // two answers.
    if (!handler_(app_, name, args, responder)) send_(answer_message(id, false, "command " + name + " not found"));
}

}  // namespace tessaly
