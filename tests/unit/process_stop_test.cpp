#include "platform/process_stop.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/product_processes.h"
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

TEST(StopProductProcesses, EndsOnlyTheProductsProcessesInsideTheInstallDirAndWaitsUntilTheyAreGone) {
    const fixtures::TempDir dir;
    const fs::path install_dir = dir / L"Box";
    struct Case {
        const wchar_t* path;  // below the test's folder
        bool ended;
    };
    const Case cases[] = {
        {L"Box\\Tessaly.exe", true},
        {L"Box\\bin\\tESSALY.EXE", true},  // deeper, and the same name to Windows
        {L"Box\\CorvelGameBox.exe", true},   // the last name of the list
        {L"Other\\Tessaly.exe", false},      // the same program installed elsewhere
        {L"Box2\\Tessaly.exe", false},       // a folder whose name only starts like the install dir's
        {L"Box\\Tessaly.exe.bak", false},    // a longer name is another name
        {L"Box\\Tessaly2.exe", false},
    };
    std::vector<std::unique_ptr<IdleCopy>> copies;
    for (const Case& c : cases) {
        copies.push_back(std::make_unique<IdleCopy>(dir / c.path));
        ASSERT_TRUE(copies.back()->started());
    }
    Sleep(300);  // the processes' image names are known once they run

    // The install dir as a person may spell it: other case, other separators, a trailing one.
    std::wstring spelt = install_dir.wstring();
    for (wchar_t& c : spelt) c = (c == L'\\') ? L'/' : static_cast<wchar_t>(towupper(c));
    stop_product_processes(spelt + L"/");

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(fs::path(cases[i].path).string());
        // Ended ones are gone on return, not merely asked to end.
        EXPECT_EQ(copies[i]->has_exited(), cases[i].ended);
    }
}

TEST(EndOwnedProcesses, NeverEndsThisProcessItself) {
    wchar_t own[MAX_PATH];
    const std::wstring own_name =
        fs::path(std::wstring(own, GetModuleFileNameW(nullptr, own, MAX_PATH))).filename().wstring();
    const std::wstring_view names[] = {own_name};
    end_owned_processes(names, [](std::wstring_view) { return true; }, {std::chrono::seconds(1), std::chrono::seconds(1)});
    SUCCEED();  // still running
}

}  // namespace
}  // namespace tessaly
