/*
 * Tests the setup's run without its page, from the argument list to the exit code and the log. Two
 * tests feed argument lists to the functions that detect and read the options, and compare the
 * fields or the exact error text. The other two perform whole runs with an UnattendedSteps whose
 * account, instance claim and progress window are lambdas of the test, so that each refusal can be
 * brought about at will. They read the outcome back through log_lines; runs that name the same log
 * append to it, so the expected lines follow the order of the calls.
 */
#include "app/unattended.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/command_line.h"
#include "platform/text.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

TEST(ReadUnattendedOptions, TakesTheOptionsExactlyAndDefaultsToBothShortcutsAndKeptData) {
    const std::wstring exe = L"C:\\Downloads\\Tessaly-Setup.exe";
    // Whether a list leads to an unattended run is decided by exact, lower-case matches alone,
    // before anything is checked for sense. An unknown --bogus beside --passive still counts, and
    // so does a --silent that stands where the value of --log belongs: the next test shows that
    // list refused with an error instead of a page being opened for it.
    struct Asks {
        std::vector<std::wstring> args;
        bool unattended;
    };
    const Asks asks[] = {
        {{exe}, false},
        {{exe, L"--uninstall", L"--install-dir", L"C:\\G"}, false},
        {{exe, L"--SILENT", L"/S", L"--passive=1", L"-silent"}, false},  // the page, which ignores them
        {{exe, L"--bogus", L"--passive"}, true},
        {{exe, L"--log", L"--silent"}, true},
        // A verify shows nothing and changes nothing: it needs neither.
        {{exe, L"--verify"}, true},
        {{exe, L"--repair"}, false},  // the page, which ignores it
    };
    for (size_t i = 0; i < std::size(asks); ++i) {
        SCOPED_TRACE("asks " + std::to_string(i));
        EXPECT_EQ(asks_for_unattended_run(asks[i].args), asks[i].unattended);
    }

    struct Case {
        std::vector<std::wstring> args;
        UnattendedOptions expected;
    };
    // Each expected value names only the fields that differ from the defaults of
    // UnattendedOptions, so the fields left out check the defaults too. With --passive and
    // --silent together no display is named, which means the default one, silent.
    const Case cases[] = {
        {{exe, L"--silent"}, {}},
        {{exe, L"--passive", L"--install-dir", L"D:\\Games box", L"--log", L"C:\\t\\setup.log"},
         {.display = Display::Passive, .install_dir = L"D:\\Games box", .log_file = L"C:\\t\\setup.log"}},
        // --silent wins: no window of any kind was asked for.
        {{exe, L"--passive", L"--silent", L"--no-desktop-shortcut", L"--no-start-menu-shortcut"},
         {.create_desktop_shortcut = false, .create_start_menu_shortcut = false}},
        {{exe, L"--install-dir", L"C:\\G", L"--uninstall", L"--silent", L"--clean-local-data"},
         {.mode = Mode::Uninstall, .install_dir = L"C:\\G", .clean_local_data = true}},
        // A folder with its trailing backslash, as the command line reads it.
        {{exe, L"--install-dir", L"C:\\t\\Box\\", L"--log", L"C:\\t\\s.log", L"--silent"},
         {.install_dir = L"C:\\t\\Box\\", .log_file = L"C:\\t\\s.log"}},
        // The program path is not read as an option.
        {{L"--install-dir", L"--silent"}, {}},
        {{exe, L"--repair", L"--passive"}, {.display = Display::Passive, .repair = true}},
        {{exe, L"--verify", L"--install-dir", L"C:\\G", L"--log", L"C:\\v.log"},
         {.install_dir = L"C:\\G", .verify = true, .log_file = L"C:\\v.log"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const auto options = read_unattended_options(cases[i].args);
        // Has to stop the test here, because the options are dereferenced below.
        ASSERT_TRUE(options) << options.error();
        // Compared field by field, so that a failure names the field that differs. A field added
        // to UnattendedOptions needs its own line here, or a wrong value in it goes unnoticed.
        const UnattendedOptions& expected = cases[i].expected;
        EXPECT_EQ(options->mode, expected.mode);
        EXPECT_EQ(options->display, expected.display);
        EXPECT_EQ(options->install_dir, expected.install_dir);
        EXPECT_EQ(options->create_desktop_shortcut, expected.create_desktop_shortcut);
        EXPECT_EQ(options->create_start_menu_shortcut, expected.create_start_menu_shortcut);
        EXPECT_EQ(options->clean_local_data, expected.clean_local_data);
        EXPECT_EQ(options->log_file, expected.log_file);
        EXPECT_EQ(options->repair, expected.repair);
        EXPECT_EQ(options->verify, expected.verify);
    }
}

TEST(ReadUnattendedOptions, RefusesWhatItDoesNotUnderstandNamingTheArgument) {
    const std::wstring exe = L"C:\\Downloads\\Tessaly-Setup.exe";
    struct Case {
        std::vector<std::wstring> args;
        std::string error;
    };
    // The whole text is compared, so the argument must be told as typed, with its case and any
    // =value. In the first case C:\t\My is taken as the folder and Games is left over. Where two
    // complaints would fit, the table fixes which one wins: --verify twice is a repeat, not a
    // clash, and a clash names the later of the two options. In the last case the lone surrogate
    // becomes EF BF BD, the UTF-8 form of U+FFFD.
    const Case cases[] = {
        // A folder with a space, unquoted (what Start-Process makes of an argument list).
        {{exe, L"--silent", L"--install-dir", L"C:\\t\\My", L"Games"}, "Unknown argument: Games"},
        {{exe, L"--silent", L"--no-desktop-shortcuts"}, "Unknown argument: --no-desktop-shortcuts"},
        {{exe, L"--silent", L"--Clean-Local-Data"}, "Unknown argument: --Clean-Local-Data"},
        {{exe, L"/S", L"--silent"}, "Unknown argument: /S"},
        {{exe, L"--silent", L"--log", L"a.log", L"--log", L"b.log"}, "Option given more than once: --log"},
        {{exe, L"--silent", L"--silent"}, "Option given more than once: --silent"},
        {{exe, L"--passive", L"--install-dir"}, "Missing value after option: --install-dir"},
        // A value that is itself an option was forgotten, not meant.
        {{exe, L"--log", L"--silent"}, "Missing value after option: --log"},
        {{exe, L"--install-dir", L"--uninstall", L"--silent"}, "Missing value after option: --install-dir"},
        {{exe, L"--silent=1"}, "Option takes no value: --silent=1"},
        {{exe, L"--passive", L"--uninstall=yes"}, "Option takes no value: --uninstall=yes"},
        {{exe, L"--silent", L"--install-dir=C:\\G"}, "Value must follow its option after a space: --install-dir=C:\\G"},
        // Each asks for a run of its own kind.
        {{exe, L"--silent", L"--uninstall", L"--repair"}, "Option cannot go with --uninstall, --repair or --verify: --repair"},
        {{exe, L"--verify", L"--repair", L"--silent"}, "Option cannot go with --uninstall, --repair or --verify: --repair"},
        {{exe, L"--verify", L"--verify"}, "Option given more than once: --verify"},
        // Not valid UTF-16: refused all the same, and told as well as it can be.
        {{exe, L"--silent", std::wstring(L"--log\xD800")}, "Unknown argument: --log\xEF\xBF\xBD"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const auto options = read_unattended_options(cases[i].args);
        ASSERT_FALSE(options);
        EXPECT_EQ(options.error(), cases[i].error);
    }
}

// The log's lines without their times, which must each be there.
std::vector<std::string> log_lines(const std::wstring& path) {
    // Binary mode keeps the carriage returns, which text mode on Windows would drop before the
    // check below could see them.
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    const std::regex time(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
    while (std::getline(text, line)) {
        // getline takes off only the line feed, so a carriage return left at the end shows that
        // the line was ended with both. It is then removed, so that callers can compare plain
        // text.
        EXPECT_TRUE(line.ends_with("\r")) << line;
        if (line.ends_with("\r")) line.pop_back();
        EXPECT_TRUE(std::regex_search(line, time)) << line;
        // The time takes 10 characters for the date, a blank, 12 for the time of day with its
        // milliseconds and another blank, 24 in all. A line shorter than that makes substr throw,
        // which ends the test as failed.
        lines.push_back(line.substr(24));
    }
    return lines;
}

TEST(RunUnattended, RefusesAsSystemAndBesideAnotherSetupWithTheirCodesAndLogLines) {
    fixtures::TempDir dir;
    const std::wstring log = dir / L"setup.log";
    // The process id keeps test processes that run at the same time from claiming the same
    // instance.
    const std::string identifier = "tessaly-unattended-test-" + std::to_string(GetCurrentProcessId());
    int windows = 0;
    // The window step only counts its call and answers 0 without doing the work, so a run that got
    // past its refusal would show in `windows` and in its exit code.
    auto steps = [&](ProcessAccount account) {
        return UnattendedSteps{
            .arguments = {L"Tessaly-Setup.exe", L"--silent", L"--log", log},
            .account = [account] { return account; },
            .claim_instance = [&] { return SingleInstance::claim(identifier); },
            .progress_window = [&](const ProgressWindowText&, const UnattendedWork&) { return ++windows, 0; },
        };
    };
    UnattendedOptions options{.log_file = log};
    // The display word comes from the options and the arguments from the steps, which is why the
    // passive run below still expects --silent among its arguments. The program path, first in the
    // list, is not logged.
    const auto start = [&](const std::string& display) {
        return "Start: Tessaly 1.0.0 setup, mode install, " + display + ", arguments: --silent --log " +
               to_utf8(quote_argument(log));
    };

    // Nobody holds the instance yet, so the account alone is the reason for this refusal.
    EXPECT_EQ(run_unattended(options, steps(ProcessAccount::LocalSystem)), 1603);
    {
        // Must live through the run below, whose own claim of the same identifier then finds it
        // taken. The account there is an ordinary person, which leaves the claim as the only
        // reason to refuse.
        const auto held = SingleInstance::claim(identifier);
        ASSERT_TRUE(held);
        options.display = Display::Passive;
        EXPECT_EQ(run_unattended(options, steps(ProcessAccount::Person)), 1618);
    }
    EXPECT_EQ(log_lines(log), (std::vector<std::string>{
                                  start("silent"),
                                  "Result: failed: Tessaly installs for the signed-in player and cannot be set up as "
                                  "SYSTEM, whose profile no player sees: deploy the installer in the user's context",
                                  "Exit code: 1603",
                                  start("passive"),
                                  "Result: failed: Another setup of Tessaly is running; try again once it has ended",
                                  "Exit code: 1618",
                              }));
    EXPECT_EQ(windows, 0) << "a refused run shows no window";

    // A log that cannot be opened (here a folder) does not change the answer.
    options.log_file = dir.path();
    EXPECT_EQ(run_unattended(options, steps(ProcessAccount::LocalSystem)), 1603);

    // The folders of a log are made for it.
    options.log_file = dir / L"logs\\\u65e5\u5fd7\\setup.log";
    // The steps still name the first log in their arguments; the lines go where options.log_file
    // points.
    EXPECT_EQ(run_unattended(options, steps(ProcessAccount::LocalSystem)), 1603);
    EXPECT_EQ(log_lines(*options.log_file).back(), "Exit code: 1603");
}

TEST(RunUnattendedCommandLine, RefusesWhatItDoesNotUnderstandAndMakesTheUninstallerUninstall) {
    fixtures::TempDir dir;
    const std::wstring log = dir / L"setup.log";
    // The uninstaller's own folder, here one that holds no installation: its
    // removal is refused, which shows that the run went for it.
    const std::wstring own_folder = dir / L"Box";
    std::filesystem::create_directories(std::filesystem::path(own_folder));
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // run starts. It must still exist at the end of the test, which shows that the refused removal
    // left it alone.
    std::ofstream(std::filesystem::path(own_folder) / "notes.txt") << "mine";
    const std::string identifier = "tessaly-unattended-cli-test-" + std::to_string(GetCurrentProcessId());
    int claims = 0;
    auto steps = [&](std::vector<std::wstring> arguments, bool has_payload) {
        // has_payload tells the two programs apart: true for the installer with the mistyped
        // option, false for the uninstaller. Both get own_folder as the program's folder.
        return UnattendedSteps{
            .arguments = std::move(arguments),
            .account = [] { return ProcessAccount::Person; },
            .program = {.has_payload = has_payload, .folder = own_folder},
            .claim_instance = [&] { return ++claims, SingleInstance::claim(identifier); },
            .progress_window = [](const ProgressWindowText&, const UnattendedWork& work) {
                // Does the work at once and hands on its result, ignoring progress, so that the
                // passive run gets as far as the silent one without a real window.
                return work([](std::uint8_t, std::string_view) {});
            },
        };
    };

    const std::vector<std::wstring> typo = {L"C:\\Downloads\\Tessaly-Setup.exe", L"--silent", L"--log", log,
                                            L"--no-desktop-shortcuts"};
    EXPECT_EQ(run_unattended_command_line(steps(typo, true)), 1639);
    EXPECT_EQ(claims, 0) << "a refused command line starts nothing";
    auto lines = log_lines(log);
    // The checks below read the first three lines and the last two. The length of the usage text
    // in between is left open, so it can grow without a change here.
    ASSERT_GE(lines.size(), 4u);
    // Names no mode or display, unlike the other Start lines, because the options could not be
    // read.
    EXPECT_EQ(lines.front(), "Start: Tessaly 1.0.0 setup, arguments: --silent --log " + to_utf8(quote_argument(log)) +
                                 " --no-desktop-shortcuts");
    EXPECT_EQ(lines[1], "Usage:");
    EXPECT_EQ(lines[2], "  Tessaly-Setup.exe                     opens the setup's window");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{
                  "Result: failed: The command line is not understood: Unknown argument: --no-desktop-shortcuts",
                  "Exit code: 1639"}));
    // Later runs would append to this log, and the count of six lines below would no longer hold.
    std::filesystem::remove(std::filesystem::path(log));

    // The uninstaller started with --silent alone (or --passive) uninstalls its own folder.
    for (const auto* display : {L"--silent", L"--passive"}) {
        // Neither --uninstall nor --install-dir is given, so the mode and the folder have to come
        // from what the steps and the path say of the program.
        const std::vector<std::wstring> alone = {own_folder + L"\\\u5378\u8f7d Tessaly.exe", display, L"--log", log};
        EXPECT_EQ(run_unattended_command_line(steps(alone, false)), 1603);
    }
    lines = log_lines(log);
    // Two runs of three lines each, Start, Result and Exit code: the silent run at 0 to 2, the
    // passive one at 3 to 5.
    ASSERT_EQ(lines.size(), 6u);
    const std::string refused = "Result: failed: Refusing to remove a folder that has no Tessaly ownership marker: " +
                                to_utf8(own_folder);
    // Only the beginning is compared, since the arguments that follow hold paths that change from
    // run to run.
    EXPECT_TRUE(lines[0].starts_with("Start: Tessaly 1.0.0 setup, mode uninstall, silent, ")) << lines[0];
    EXPECT_EQ(lines[1], refused);
    EXPECT_TRUE(lines[3].starts_with("Start: Tessaly 1.0.0 setup, mode uninstall, passive, ")) << lines[3];
    EXPECT_EQ(lines[4], refused);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(own_folder) / "notes.txt"));
}

}  // namespace
}  // namespace tessaly
