#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using Args = std::vector<std::wstring>;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
    struct Case {
        std::wstring line;
        Args expected;
    };
    const Case cases[] = {
        {L"", {}},
        {L"setup.exe", {L"setup.exe"}},
        {L"\"C:\\Program Files\\setup.exe\" --uninstall", {L"C:\\Program Files\\setup.exe", L"--uninstall"}},
        // Backslashes in the program path are literal, even before a quote.
        {L"\"C:\\dir\\\"x", {L"C:\\dir\\x"}},
        {L"a.exe  --install-dir   \"C:\\My Games\\Box\"  ", {L"a.exe", L"--install-dir", L"C:\\My Games\\Box"}},
        {L"a.exe \"\"", {L"a.exe", L""}},
        {L"a.exe\t\"a b\"c d", {L"a.exe", L"a bc", L"d"}},
        {L"a.exe a\\\\b \"C:\\dir\\\\\"", {L"a.exe", L"a\\\\b", L"C:\\dir\\"}},
        {L"a.exe \\\"x\\\" \"q\\\"q\"", {L"a.exe", L"\"x\"", L"q\"q"}},
        {L"a.exe \"a\"\"b\"", {L"a.exe", L"a\"b"}},  // a doubled quote inside quotes
        {L"a.exe \"unterminated arg", {L"a.exe", L"unterminated arg"}},
        {L"a.exe \\\\\\\\\"x y\"", {L"a.exe", L"\\\\x y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        EXPECT_EQ(split_command_line(c.line), c.expected);
    }
}

TEST(QuoteArgument, SplitsBackUnchanged) {
    const Args arguments = {L"", L"plain", L"two words", L"tab\there", L"C:\\dir\\", L"C:\\dir with space\\",
                            L"\"quoted\"", L"a\\\"b", L"trail\\\\", L"\u5378\u8F7D Tessaly.exe", L"\\\\server\\share"};
    Args expected = {L"C:\\x.exe"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(split_command_line(make_command_line(L"C:\\x.exe", arguments)), expected);
}

TEST(ReadOwnCommandLine, KeepsAFolderThatEndsInABackslashAndTheOptionsAfterIt) {
    struct Case {
        std::wstring line;
        Args expected;
    };
    const std::wstring exe = L"\"C:\\Users\\Ann\\Downloads\\Tessaly-Setup.exe\"";
    const std::wstring exe_path = L"C:\\Users\\Ann\\Downloads\\Tessaly-Setup.exe";
    const Case cases[] = {
        // A folder written with its trailing backslash, before and after another quoted value.
        {exe + L" --log \"C:\\t\\w.log\" --install-dir \"C:\\t\\Box\\\"",
         {exe_path, L"--log", L"C:\\t\\w.log", L"--install-dir", L"C:\\t\\Box\\"}},
        {exe + L" --install-dir \"C:\\t\\Box2\\\" --log \"C:\\t\\s.log\"",
         {exe_path, L"--install-dir", L"C:\\t\\Box2\\", L"--log", L"C:\\t\\s.log"}},
        // Spaces and Chinese characters in the folder, the switch last as winget appends it.
        {exe + L" --install-dir \"D:\\My Games\\\u6e38\u620f \u76d2\u5b50\\\" --silent",
         {exe_path, L"--install-dir", L"D:\\My Games\\\u6e38\u620f \u76d2\u5b50\\", L"--silent"}},
        // What quote_argument writes for such a folder reads back as the same folder.
        {exe + L" --install-dir \"D:\\My Games\\\\\" --silent",
         {exe_path, L"--install-dir", L"D:\\My Games\\", L"--silent"}},
        {exe + L" --install-dir D:\\Games\\ --silent", {exe_path, L"--install-dir", L"D:\\Games\\", L"--silent"}},
        // A drive root.
        {exe + L" --install-dir \"E:\\\" --log x.log", {exe_path, L"--install-dir", L"E:\\", L"--log", L"x.log"}},
        // Without quotes a space still separates: the stray part is an argument of its own.
        {exe + L" --install-dir C:\\t\\My Games", {exe_path, L"--install-dir", L"C:\\t\\My", L"Games"}},
        // A quote is never part of an argument, however it is escaped or doubled.
        {exe + L" \\\"x\\\" \"a\"\"b\"", {exe_path, L"\\x\\", L"ab"}},
        {exe + L" \"\\\\server\\share\\\"", {exe_path, L"\\\\server\\share\\"}},
        {exe + L" a\\\\b \"\"", {exe_path, L"a\\\\b", L""}},
        {exe + L" /?", {exe_path, L"/?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        EXPECT_EQ(read_own_command_line(c.line), c.expected);
    }
}

TEST(QuoteArgument, ReadsBackUnchangedByTheProgramItself) {
    const Args arguments = {L"", L"plain", L"two words", L"C:\\dir\\", L"C:\\dir with space\\", L"trail\\\\",
                            L"\u5378\u8F7D Tessaly.exe", L"\\\\server\\share"};
    Args expected = {L"C:\\x.exe"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(read_own_command_line(make_command_line(L"C:\\x.exe", arguments)), expected);
}

}  // namespace
}  // namespace tessaly
