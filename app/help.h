#pragma once
// --help and /?: the options and the exit codes, for whoever started the program.
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// The help as one text, each line ended by CR LF.
std::string help_text(const std::vector<std::wstring>& arguments);

// When the process's arguments ask for the help, shows it (on standard output,
// the parent's console, or else a small window) and answers the exit code, 0;
// nothing when they do not ask.
std::optional<int> show_help_if_asked();

}  // namespace tessaly
