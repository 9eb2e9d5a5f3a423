#pragma once
// The page's messages as this shell reads them, and the messages it sends back.
#include <optional>
#include <string>
#include <string_view>

#include "app/records.h"

namespace tessaly {

enum class PageMessageKind { Invoke, Dialog };

struct PageMessage {
    PageMessageKind kind = PageMessageKind::Invoke;
    Json id;
    std::string command;  // invoke: the command name
    Json args;            // invoke: the argument object
    std::string dialog;   // dialog: "pickFolder" or "confirm"
    std::string text;     // dialog: the start folder, or the question
};

// One message from the page; nothing for text that is not such a message.
std::optional<PageMessage> parse_page_message(std::string_view text);

Json answer_message(const Json& id, bool ok, const Json& value);
Json event_message(std::string_view event, const Json& payload);

}  // namespace tessaly
