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
    EXPECT_FALSE(read_unattended_options({exe}));
    EXPECT_FALSE(read_unattended_options({exe, L"--uninstall", L"--install-dir", L"C:\\G"}));
    EXPECT_FALSE(read_unattended_options({exe, L"--SILENT", L"/S", L"--passive=1", L"-silent"}));

    struct Case {
        std::vector<std::wstring> args;
        UnattendedOptions expected;
    };
    const Case cases[] = {
        {{exe, L"--silent"}, {}},
        {{exe, L"--passive", L"--install-dir", L"D:\\Games box", L"--log", L"C:\\t\\setup.log"},
         {.display = Display::Passive, .install_dir = L"D:\\Games box", .log_file = L"C:\\t\\setup.log"}},
        // --silent wins: no window of any kind was asked for.
        {{exe, L"--passive", L"--silent", L"--no-desktop-shortcut", L"--no-start-menu-shortcut"},
         {.create_desktop_shortcut = false, .create_start_menu_shortcut = false}},
        {{exe, L"--install-dir", L"C:\\G", L"--uninstall", L"--silent", L"--clean-local-data"},
         {.mode = Mode::Uninstall, .install_dir = L"C:\\G", .clean_local_data = true}},
        {{exe, L"--silent", L"--log"}, {}},  // a --log without a value logs nothing
        // Values are taken verbatim, like --install-dir's: this one is also the option itself.
        {{exe, L"--log", L"--silent"}, {.log_file = L"--silent"}},
        {{exe, L"--silent", L"--Clean-Local-Data", L"--no-desktop-shortcuts"}, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const auto options = read_unattended_options(cases[i].args);
        ASSERT_TRUE(options);
        const UnattendedOptions& expected = cases[i].expected;
        EXPECT_EQ(options->mode, expected.mode);
        EXPECT_EQ(options->display, expected.display);
        EXPECT_EQ(options->install_dir, expected.install_dir);
        EXPECT_EQ(options->create_desktop_shortcut, expected.create_desktop_shortcut);
        EXPECT_EQ(options->create_start_menu_shortcut, expected.create_start_menu_shortcut);
        EXPECT_EQ(options->clean_local_data, expected.clean_local_data);
        EXPECT_EQ(options->log_file, expected.log_file);
    }
}

// The log's lines without their times, which must each be there.
std::vector<std::string> log_lines(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    const std::regex time(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
    while (std::getline(text, line)) {
        EXPECT_TRUE(line.ends_with("\r")) << line;
        if (line.ends_with("\r")) line.pop_back();
        EXPECT_TRUE(std::regex_search(line, time)) << line;
        lines.push_back(line.substr(24));
    }
    return lines;
}

TEST(RunUnattended, RefusesAsSystemAndBesideAnotherSetupWithTheirCodesAndLogLines) {
    fixtures::TempDir dir;
    const std::wstring log = dir / L"setup.log";
    const std::string identifier = "tessaly-unattended-test-" + std::to_string(GetCurrentProcessId());
    int windows = 0;
    auto steps = [&](ProcessAccount account) {
        return UnattendedSteps{
            .arguments = {L"Tessaly-Setup.exe", L"--silent", L"--log", log},
            .account = [account] { return account; },
            .claim_instance = [&] { return SingleInstance::claim(identifier); },
            .progress_window = [&](const ProgressWindowText&, const UnattendedWork&) { return ++windows, 0; },
        };
    };
    UnattendedOptions options{.log_file = log};
    const auto start = [&](const std::string& display) {
        return "Start: Tessaly 1.0.0 setup, mode install, " + display + ", arguments: --silent --log " +
               to_utf8(quote_argument(log));
    };

    EXPECT_EQ(run_unattended(options, steps(ProcessAccount::LocalSystem)), 1603);
    {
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

    // A log that cannot be opened does not change the answer.
    options.log_file = dir / L"missing\\setup.log";
    EXPECT_EQ(run_unattended(options, steps(ProcessAccount::LocalSystem)), 1603);
    EXPECT_FALSE(std::filesystem::exists(dir / L"missing"));
}

}  // namespace
}  // namespace tessaly
