/*
 * Builds the help from the usage lines and shows it to whoever started the program; the exit code
 * it returns makes the entry point stop there.
 */
#include "app/help.h"

#include "app/app_config.h"
#include "app/exit_codes.h"
#include "app/usage_text.h"
#include "platform/command_line.h"
#include "platform/starter_output.h"
#include "platform/text.h"

namespace tessaly {

std::string help_text(const std::vector<std::wstring>& arguments) {
    std::string text;
    for (const auto& line : help_lines(program_file_name(arguments))) text += line + "\r\n";
    return text;
}

std::optional<int> show_help_if_asked() {
    const auto arguments = process_arguments();
    if (!asks_for_help(arguments)) return std::nullopt;
    const std::string text = help_text(arguments);
    // The window is the fallback when the text cannot be written to the starter. A default
    // AppConfig is enough for its title and needs no embedded resources.
    if (!write_to_starter(text)) show_text_window(AppConfig().window.title, to_utf16(text));
    return kExitSuccess;
}

}  // namespace tessaly
