// A child program for the process tests: reads its standard input to the end,
// writes its arguments (as the C runtime split them) to standard output as a JSON
// array of UTF-8 strings, writes "stderr" to standard error, and exits with the
// number of arguments.
#include <windows.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/text.h"

int wmain(int argc, wchar_t** argv) {
    char buffer[256];
    DWORD count = 0;
    size_t input_bytes = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &count, nullptr) && count > 0) {
        input_bytes += count;
    }

    nlohmann::json args = nlohmann::json::array();
    for (int i = 1; i < argc; ++i) args.push_back(tessaly::to_utf8(argv[i]));
    const std::string out = args.dump() + "\n" + std::to_string(input_bytes);
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &count, nullptr);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "stderr", 6, &count, nullptr);
    return argc - 1;
}
