/*
 * Reads the command line of an unattended run strictly: the first argument that does not fit ends
 * the reading with a message and no options. One pass over the arguments after the program path
 * checks each against the tables of switches and value options, remembers it to catch repeats and
 * conflicts, and then sets its field. A looser test, made beforehand, decides whether the run is
 * unattended at all.
 */
#include "app/unattended_options.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace tessaly {
namespace {

// A switch added here also needs its line in apply_switch; without one it would be accepted and do
// nothing.
constexpr std::array kSwitches = {kSilentOption,           kPassiveOption,           kUninstallOption,
                                  kNoDesktopShortcutOption, kNoStartMenuShortcutOption, kCleanLocalDataOption,
                                  kRepairOption,            kVerifyOption};
// Each asks for a run of its own kind: at most one of them.
constexpr std::array kActions = {kUninstallOption, kRepairOption, kVerifyOption};
constexpr std::array kValueOptions = {kInstallDirOption, kLogOption};

template <size_t N>
bool is_one_of(const std::array<std::wstring_view, N>& options, std::wstring_view argument) {
    return std::find(options.begin(), options.end(), argument) != options.end();
}

bool is_option(std::wstring_view argument) {
    return is_one_of(kSwitches, argument) || is_one_of(kValueOptions, argument);
}

// The option part of "--name=value", when the name is one of ours.
std::optional<std::wstring_view> option_with_attached_value(std::wstring_view argument) {
    // Cut at the first equals sign, so a value that contains another one does not change the name.
    // An unknown name gives nothing, and the caller then refuses the whole argument as unknown.
    const size_t equals = argument.find(L'=');
    if (equals == std::wstring_view::npos) return std::nullopt;
    const std::wstring_view name = argument.substr(0, equals);
    return is_option(name) ? std::optional(name) : std::nullopt;
}

std::string refusal(std::string_view what, std::wstring_view argument) {
    return std::string(what) + ": " + to_utf8(argument);
}

// Sets the field of a switch other than --silent and --passive.
void apply_switch(std::wstring_view option, UnattendedOptions& options) {
    if (option == kUninstallOption) options.mode = Mode::Uninstall;
    if (option == kNoDesktopShortcutOption) options.create_desktop_shortcut = false;
    if (option == kNoStartMenuShortcutOption) options.create_start_menu_shortcut = false;
    if (option == kCleanLocalDataOption) options.clean_local_data = true;
    if (option == kRepairOption) options.repair = true;
    if (option == kVerifyOption) options.verify = true;
}

}  // namespace

bool asks_for_unattended_run(const std::vector<std::wstring>& arguments) {
    // Looks at the words without regard to their place, so "--log --silent" counts as asking; the
    // reader then refuses it for the missing value.
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::wstring& a) { return a == kSilentOption || a == kPassiveOption || a == kVerifyOption; });
}

Result<UnattendedOptions> read_unattended_options(const std::vector<std::wstring>& arguments) {
    UnattendedOptions options;
    bool silent = false;
    bool passive = false;
    std::vector<std::wstring_view> seen;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring_view argument = arguments[i];
        // Tested before is_option, which would find "--silent=1" merely unknown; this way the
        // message tells how the option should be written.
        if (auto name = option_with_attached_value(argument)) {
            return failure(refusal(is_one_of(kSwitches, *name) ? "Option takes no value"
                                                                : "Value must follow its option after a space",
                                   argument));
        }
        if (!is_option(argument)) return failure(refusal("Unknown argument", argument));
        if (std::find(seen.begin(), seen.end(), argument) != seen.end()) {
            return failure(refusal("Option given more than once", argument));
        }
        // A repeat was refused above, so a hit here is a different action: "--repair --verify"
        // fails at --verify.
        if (is_one_of(kActions, argument) &&
            std::any_of(seen.begin(), seen.end(), [](std::wstring_view s) { return is_one_of(kActions, s); })) {
            return failure(refusal("Option cannot go with --uninstall, --repair or --verify", argument));
        }
        seen.push_back(argument);
        if (is_one_of(kSwitches, argument)) {
            silent = silent || argument == kSilentOption;
            passive = passive || argument == kPassiveOption;
            apply_switch(argument, options);
            continue;
        }
        // Unlike read_launch_options, which takes the next argument verbatim, an option's name is
        // not accepted as a value here.
        if (i + 1 == arguments.size() || is_option(arguments[i + 1])) {
            return failure(refusal("Missing value after option", argument));
        }
        // Steps over the value, so that the loop does not check it as an argument: with the option
        // at 1 and its value at 2, reading goes on at 3.
        const std::wstring& value = arguments[++i];
        (argument == kLogOption ? options.log_file : options.install_dir) = value;
    }
    // Silent wins when both are given, and is also the display of a lone --verify, which names
    // neither.
    options.display = passive && !silent ? Display::Passive : Display::Silent;
    return options;
}

const char* display_name(Display display) { return display == Display::Silent ? "silent" : "passive"; }

}  // namespace tessaly
