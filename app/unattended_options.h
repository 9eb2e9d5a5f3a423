#pragma once
// The options of a run without the page: --silent or --passive, with the
// install's choices and a log file. Matched like the two launch options: exact,
// case-sensitive, every other argument ignored.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/launch_options.h"

namespace tessaly {

inline constexpr std::wstring_view kSilentOption = L"--silent";
inline constexpr std::wstring_view kPassiveOption = L"--passive";
inline constexpr std::wstring_view kLogOption = L"--log";
inline constexpr std::wstring_view kNoDesktopShortcutOption = L"--no-desktop-shortcut";
inline constexpr std::wstring_view kNoStartMenuShortcutOption = L"--no-start-menu-shortcut";
inline constexpr std::wstring_view kCleanLocalDataOption = L"--clean-local-data";

// Silent: no window at all. Passive: a small progress window, no questions.
enum class Display { Silent, Passive };

struct UnattendedOptions {
    Mode mode = Mode::Install;
    Display display = Display::Silent;
    std::optional<std::wstring> install_dir = {};
    bool create_desktop_shortcut = true;
    bool create_start_menu_shortcut = true;
    bool clean_local_data = false;
    std::optional<std::wstring> log_file = {};
};

// Nothing when neither --silent nor --passive is given: the page runs as ever.
// With both, --silent wins: no window of any kind was asked for.
std::optional<UnattendedOptions> read_unattended_options(const std::vector<std::wstring>& arguments);

const char* display_name(Display display);

}  // namespace tessaly
