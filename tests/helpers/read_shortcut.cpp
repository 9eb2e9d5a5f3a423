// Reads a shortcut back through the Shell Link object and writes its target,
// working directory and icon as one JSON object of UTF-8 strings.
#include <windows.h>

#include <nlohmann/json.hpp>

#include "platform/shell_link.h"
#include "platform/text.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    auto fields = tessaly::load_shell_link(argv[1]);
    nlohmann::json out;
    if (fields) {
        out = {{"target", tessaly::to_utf8(fields->target)},
               {"workingDirectory", tessaly::to_utf8(fields->working_directory)},
               {"iconFile", tessaly::to_utf8(fields->icon_file)},
               {"iconIndex", fields->icon_index}};
    } else {
        out = {{"error", fields.error()}};
    }
    const std::string text = out.dump();
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return fields ? 0 : 1;
}
