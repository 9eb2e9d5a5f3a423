/*
 * Pins down how the command line is read: one function finds the mode and the install folder,
 * another tells whether help was asked for. Both match arguments exactly, case included, but they
 * treat the program path at index 0 differently.
 */
#include "app/launch_options.h"
#include "app/usage_text.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(ReadLaunchOptions, FindsModeAndInstallDir) {
    struct Case {
        std::vector<std::wstring> args;
        Mode mode;
        std::optional<std::wstring> install_dir;
    };
    const std::wstring exe = L"C:\\Downloads\\Tessaly-Setup.exe";
    // The two searches are independent: in "--install-dir --uninstall" the second argument is both
    // the folder and the switch to uninstall mode. When --install-dir is repeated, the first one
    // wins, so C:\A is kept over C:\B.
    const Case cases[] = {
        {{exe}, Mode::Install, std::nullopt},
        {{}, Mode::Install, std::nullopt},
        {{exe, L"--uninstall"}, Mode::Uninstall, std::nullopt},
        {{exe, L"--uninstall", L"--install-dir"}, Mode::Uninstall, std::nullopt},  // no value after it
        {{exe, L"--install-dir", L"--uninstall"}, Mode::Uninstall, L"--uninstall"},
        {{exe, L"--install-dir", L"C:\\A", L"--install-dir", L"C:\\B"}, Mode::Install, L"C:\\A"},
        {{exe, L"--install-dir", L"C:\\A"}, Mode::Install, L"C:\\A"},
        {{exe, L"--install-dir", L"D", L"--uninstall"}, Mode::Uninstall, L"D"},
        {{exe, L"--install-dir", L""}, Mode::Install, L""},
        {{exe, L"--install-dir", L"  C:\\A\\..\\B  "}, Mode::Install, L"  C:\\A\\..\\B  "},  // verbatim
        {{exe, L"--UNINSTALL", L"-uninstall", L"--install-dir=C:\\X"}, Mode::Install, std::nullopt},
        // The program path takes part in the search like any other argument.
        {{L"--install-dir", L"C:\\P"}, Mode::Install, L"C:\\P"},
        {{L"--uninstall"}, Mode::Uninstall, std::nullopt},
        // An argument that is not valid UTF-16 hides nothing around it.
        {{exe, std::wstring(L"\xD800"), L"--uninstall", L"--install-dir", std::wstring(L"C:\\\xDC00")},
         Mode::Uninstall, std::wstring(L"C:\\\xDC00")},
        {{exe, std::wstring(L"--uninstall\xD800")}, Mode::Install, std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const auto options = read_launch_options(cases[i].args);
        EXPECT_EQ(options.mode, cases[i].mode);
        // Comparing optionals keeps two cases apart: --install-dir as the last argument gives no
        // value, while an empty argument after it gives an empty string.
        EXPECT_EQ(options.install_dir, cases[i].install_dir);
    }
}

TEST(AsksForHelp, TakesHelpAndTheSlashQuestionMarkAnywhereAfterTheProgram) {
    struct Case {
        std::vector<std::wstring> args;
        bool help;
    };
    const std::wstring exe = L"C:\\Downloads\\Tessaly-Setup.exe";
    // Index 0 is skipped here, unlike in read_launch_options, so a lone "/?" is not a request for
    // help. The empty list must also be survived and gives false.
    const Case cases[] = {
        {{exe, L"/?"}, true},
        {{exe, L"--help"}, true},
        {{exe, L"--silent", L"--install-dir", L"C:\\G", L"/?"}, true},  // before anything is installed
        {{exe, L"--uninstall", L"--help"}, true},
        {{exe}, false},
        {{}, false},
        {{L"/?"}, false},  // the program path
        {{exe, L"--HELP", L"-h", L"/h", L"-?", L"/?x"}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(asks_for_help(cases[i].args), cases[i].help);
    }
}

}  // namespace
}  // namespace tessaly
