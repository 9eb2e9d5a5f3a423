/*
 * Runs real child processes and checks exit codes, captured output and error texts. The echo
 * helper reports what reached it: its exit code is the number of arguments, and its standard
 * output is a JSON array of them followed by the count of bytes it read from standard input. The
 * last test covers the paths of system tools and runs one of them.
 */
#include "platform/process.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace tessaly {
namespace {

// The helper program built beside the test binary.
std::wstring echo_args_path() {
    wchar_t own[MAX_PATH];
    std::wstring path(own, GetModuleFileNameW(nullptr, own, MAX_PATH));
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"echo_args.exe";
}

TEST(RunChild, PassesEveryArgumentAsTheChildReadsIt) {
    // These are hard to quote on a Windows command line: a backslash before the closing quote, an
    // empty argument, and quotes inside the text.
    const std::vector<std::wstring> args = {L"--install-dir", L"C:\\My Games\\", L"", L"say \"hi\"",
                                            L"\u5378\u8F7D Tessaly.exe", L"back\\\\slash\\"};
    auto result = run_child(echo_args_path(), args, Output::Capture, Output::Capture);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->exit_code, args.size());
    // Standard input is empty: the child reads zero bytes and does not wait.
    std::vector<std::string> expected;
    for (const auto& a : args) expected.push_back(to_utf8(a));
    EXPECT_EQ(result->stdout_bytes, nlohmann::json(expected).dump() + "\n0");
    EXPECT_EQ(result->stderr_bytes, "stderr");
}

TEST(RunChild, DiscardedStreamsAreNotCaptured) {
    // The exit code 1 counts the one argument, which shows that the child ran although both
    // streams come back empty.
    auto result = run_child(echo_args_path(), {L"a"}, Output::Discard, Output::Discard);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->exit_code, 1u);
    EXPECT_EQ(result->stdout_bytes, "");
    EXPECT_EQ(result->stderr_bytes, "");
}

TEST(RunChild, AMissingProgramIsAnError) {
    auto result = run_child(L"C:\\nowhere\\missing.exe", {}, Output::Capture, Output::Discard);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Path not found. (os error 3)");
    EXPECT_FALSE(start_detached(L"C:\\nowhere\\missing.exe", {}));
}

TEST(SystemTools, AreNamedByFullPathInTheSystemFolder) {
    const std::wstring system = system_folder();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system_tool_path(L"cmd.exe"), system + L"\\cmd.exe");
    EXPECT_EQ(powershell_path(), system + L"\\WindowsPowerShell\\v1.0\\powershell.exe");
    // A real system tool answers through the runner with its own exit code.
    auto run = run_child(system_tool_path(L"cmd.exe"), {L"/c", L"exit", L"3"}, Output::Capture, Output::Capture);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->exit_code, 3u);
}

}  // namespace
}  // namespace tessaly
