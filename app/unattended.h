#pragma once
// A run without the page: the install or uninstall procedure that the page
// drives, started from the command line with --silent or --passive, answered by
// its exit code and, when asked, a log file.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/installer_state.h"
#include "app/unattended_options.h"
#include "install/progress.h"
#include "platform/single_instance.h"
#include "platform/user_account.h"

namespace tessaly {

// The procedure of the run, given where its progress goes; answers the exit code.
using UnattendedWork = std::function<int(const ProgressSink&)>;

// What the passive window shows beside the progress.
struct ProgressWindowText {
    std::wstring title;
    std::wstring product_name;
};

// Shows a small window with the product's name, the stage text and a progress
// bar while the work runs on a thread of its own, and closes it when the work
// ends. Without a display the work runs all the same. Answers the work's exit
// code. Each shell's executable has it.
int run_in_progress_window(const ProgressWindowText& text, const UnattendedWork& work);

using ProgressWindow = std::function<int(const ProgressWindowText&, const UnattendedWork&)>;

// What a run needs from outside, passed in so that each refusal can be tried.
struct UnattendedSteps {
    std::vector<std::wstring> arguments;  // the process's, the program path included
    std::function<ProcessAccount()> account;  // the account the process runs in
    // The uninstaller, a program without a payload, uninstalls in every mode, by default its own folder.
    RunningProgram program = {};
    // The one-setup-at-a-time claim, held while the value lives; nothing when another setup holds it.
    std::function<std::optional<SingleInstance>()> claim_instance;
    ProgressWindow progress_window;  // for --passive
};

// Runs the install or the uninstall as the options ask, with no question and
// no page, and answers the process's exit code once all its work is done.
int run_unattended(const UnattendedOptions& options, const UnattendedSteps& steps);

// Reads the options from the steps' arguments and runs them; a command line
// that is not understood is refused with the usage, on standard error and in
// the log (when the arguments name one), and the invalid-command-line code.
int run_unattended_command_line(const UnattendedSteps& steps);

// The exit code of an unattended run when the process's arguments ask for one;
// nothing when they do not, and the page is to run as ever.
std::optional<int> run_unattended_if_asked(const ProgressWindow& progress_window);

}  // namespace tessaly
