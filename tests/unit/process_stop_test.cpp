#include "platform/process_stop.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unique_handle.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// The helper that waits until it is ended, built beside the test binary.
fs::path idle_product_path() {
    wchar_t own[MAX_PATH];
    return fs::path(std::wstring(own, GetModuleFileNameW(nullptr, own, MAX_PATH))).parent_path() / L"idle_product.exe";
}

// A running copy of the idle helper under a file name of its own, ended by the
// test when it is still running at the end (so that no copy outlives a failure).
class IdleCopy {
public:
    IdleCopy(const fs::path& exe) {
        fs::create_directories(exe.parent_path());
        fs::copy_file(idle_product_path(), exe);
        std::wstring command_line = L"\"" + exe.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            process_.reset(info.hProcess);
        }
    }
    ~IdleCopy() {
        if (process_ && !has_exited()) TerminateProcess(process_.get(), 0);
        if (process_) WaitForSingleObject(process_.get(), 5000);
    }
    bool started() const { return static_cast<bool>(process_); }
    bool has_exited() const { return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

private:
    unique_handle process_;
};

TEST(EndProcessesNamed, EndsEveryProcessOfANameIgnoringCaseAndWaitsUntilTheyAreGone) {
    const fixtures::TempDir dir;
    struct Case {
        const wchar_t* file_name;
        bool ended;
    };
    const Case cases[] = {
        {L"Tessaly.exe", true},
        {L"Tessaly.exe", true},        // a second copy, from another folder
        {L"tESSALY.EXE", true},        // the same name to Windows
        {L"CorvelGameBox.exe", true},  // the last name of the list
        {L"Tessaly.exe.bak", false},   // a longer name is another name
        {L"Tessaly2.exe", false},
    };
    std::vector<std::unique_ptr<IdleCopy>> copies;
    for (size_t i = 0; i < std::size(cases); ++i) {
        copies.push_back(std::make_unique<IdleCopy>(fs::path(dir / std::to_wstring(i)) / cases[i].file_name));
        ASSERT_TRUE(copies.back()->started());
    }
    Sleep(300);  // the processes' image names are known once they run

    const std::wstring_view names[] = {L"Tessaly.exe", L"Corvel Game Box.exe", L"CorvelGameBox.exe"};
    end_processes_named(names, std::chrono::seconds(10));

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::to_string(i));
        // Ended ones are gone on return, not merely asked to end.
        EXPECT_EQ(copies[i]->has_exited(), cases[i].ended);
    }
}

TEST(EndProcessesNamed, NeverEndsThisProcessItself) {
    wchar_t own[MAX_PATH];
    const std::wstring own_name =
        fs::path(std::wstring(own, GetModuleFileNameW(nullptr, own, MAX_PATH))).filename().wstring();
    const std::wstring_view names[] = {own_name};
    end_processes_named(names, std::chrono::seconds(1));
    SUCCEED();  // still running
}

}  // namespace
}  // namespace tessaly
