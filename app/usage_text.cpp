#include "app/usage_text.h"

#include <algorithm>
#include <utility>

#include "app/exit_codes.h"
#include "app/startup.h"
#include "platform/text.h"
#include "product/product.h"

namespace tessaly {

bool asks_for_help(const std::vector<std::wstring>& arguments) {
    // The min keeps the start inside the list: with no arguments, begin() + 1 would lie past the
    // end. With the program path alone the range is empty and the answer is false.
    return std::any_of(arguments.begin() + std::min<size_t>(arguments.size(), 1), arguments.end(),
                       [](const std::wstring& a) { return a == kHelpOption || a == kShortHelpOption; });
}

std::string program_file_name(const std::vector<std::wstring>& arguments) {
    // Without a first argument there is no path to take a name from, so a fixed one stands in.
    if (arguments.empty()) return "Tessaly-Setup.exe";
    const std::wstring& path = arguments.front();
    // Either separator counts, whichever comes last: C:\Temp/Setup.exe gives Setup.exe.
    const size_t slash = path.find_last_of(L"\\/");
    return to_utf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

std::vector<std::string> usage_lines(std::string_view program) {
    const std::string name(program);
    return {
        "Usage:",
        "  " + name + "                     opens the setup's window",
        "  " + name + " --silent [options]  installs or uninstalls with no window and no question",
        "  " + name + " --passive [options] the same, with a small progress window",
        "  " + name + " --verify [--install-dir DIR] [--log FILE]",
        "                                 reads the installed files back and changes nothing",
        "Options (with --silent or --passive; each at most once):",
        "  --uninstall               uninstalls the folder of --install-dir, else the registered one",
        "  --install-dir DIR         the install folder",
        "  --no-desktop-shortcut     leaves out the desktop shortcut",
        "  --no-start-menu-shortcut  leaves out the Start menu shortcut",
        "  --clean-local-data        with --uninstall: also deletes the player's local data",
        "  --repair                  rewrites only the installed files that are missing or changed",
        "  --log FILE                adds the run's lines to FILE",
        "  --help, /?                shows this help",
    };
}

std::vector<std::string> help_lines(std::string_view program) {
    std::vector<std::string> lines = {std::string(product::kAppName) + " " + std::string(product::kVersion) + " setup",
                                      ""};
    for (auto& line : usage_lines(program)) lines.push_back(std::move(line));
    const std::pair<int, std::string> codes[] = {
        {kExitSuccess, "success"},
        {kExitStartupFailed, "the window could not start (no WebView2 runtime)"},
        {kExitDiskFull, "not enough disk space"},
        {kExitCancelled, "the window was closed before the install or uninstall completed"},
        {kExitInstallFailure, "a refusal or a failed step (the message is in the log)"},
        {kExitNotInstalled, "nothing to uninstall: no installation is registered and no folder is named"},
        {kExitAnotherSetupRunning, "another setup of " + std::string(product::kAppName) + " is running"},
        {kExitInvalidCommandLine, "the command line is not understood"},
        {kExitDamaged, "--verify: an installed file is missing or changed (each is named in the log)"},
    };
    lines.insert(lines.end(), {"", "Exit codes:"});
    for (const auto& [code, meaning] : codes) {
        std::string number = std::to_string(code);
        number.resize(6, ' ');
        lines.push_back("  " + number + meaning);
    }
    return lines;
}

}  // namespace tessaly
