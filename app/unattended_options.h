#pragma once
// The options of a run without the page: --silent or --passive, with the
// install's choices and a log file. Matched exactly and case-sensitively, like
// the two launch options; but where the page ignores what it does not know, a
// run that nobody watches refuses it, so that a typo never passes for success.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/launch_options.h"
#include "platform/result.h"

namespace tessaly {

inline constexpr std::wstring_view kSilentOption = L"--silent";
inline constexpr std::wstring_view kPassiveOption = L"--passive";
inline constexpr std::wstring_view kUninstallOption = L"--uninstall";
inline constexpr std::wstring_view kInstallDirOption = L"--install-dir";
inline constexpr std::wstring_view kLogOption = L"--log";
inline constexpr std::wstring_view kNoDesktopShortcutOption = L"--no-desktop-shortcut";
inline constexpr std::wstring_view kNoStartMenuShortcutOption = L"--no-start-menu-shortcut";
inline constexpr std::wstring_view kCleanLocalDataOption = L"--clean-local-data";
inline constexpr std::wstring_view kRepairOption = L"--repair";
inline constexpr std::wstring_view kVerifyOption = L"--verify";

// Silent: no window at all. Passive: a small progress window, no questions.
enum class Display { Silent, Passive };

struct UnattendedOptions {
    Mode mode = Mode::Install;
    Display display = Display::Silent;
    std::optional<std::wstring> install_dir = {};
    bool create_desktop_shortcut = true;
    bool create_start_menu_shortcut = true;
    bool clean_local_data = false;
    // Rewrites only the installed files that are missing or whose content differs.
    bool repair = false;
    // Only reads the installed files back and says whether they are whole.
    bool verify = false;
    std::optional<std::wstring> log_file = {};
};

// Whether the arguments ask for a run without the page: --silent, --passive or
// --verify (which shows nothing and changes nothing) anywhere among them.
bool asks_for_unattended_run(const std::vector<std::wstring>& arguments);

// Reads the arguments after the program path. Fails with one line naming the
// first argument not understood: an unknown one, an option given twice, one
// without its value (a value that is itself an option counts as missing), or a
// value attached to an option that takes none, or --verify, --repair and
// --uninstall more than one of them. With both --silent and
// --passive, --silent wins: no window of any kind was asked for.
Result<UnattendedOptions> read_unattended_options(const std::vector<std::wstring>& arguments);

const char* display_name(Display display);

}  // namespace tessaly
