#pragma once
// What the program tells about its command line: the usage after a command
// line it does not understand, and the help that --help and /? ask for.
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

inline constexpr std::wstring_view kHelpOption = L"--help";
inline constexpr std::wstring_view kShortHelpOption = L"/?";

// Whether any argument after the program path asks for the help.
bool asks_for_help(const std::vector<std::wstring>& arguments);

// The file name of the program path (the first argument).
std::string program_file_name(const std::vector<std::wstring>& arguments);

// The forms of the command line and the options, one line each; `program` is
// the executable's file name.
std::vector<std::string> usage_lines(std::string_view program);

// The usage, then the exit codes, as lines of text.
std::vector<std::string> help_lines(std::string_view program);

}  // namespace tessaly
