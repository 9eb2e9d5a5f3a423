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

}  // namespace
}  // namespace tessaly
