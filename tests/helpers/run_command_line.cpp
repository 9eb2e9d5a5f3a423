// A child program for the unattended tests: starts its one argument as a whole
// command line, as the shell starts an uninstall entry's command (the system
// splits it by the standard rules), waits for the process and prints
// {"pid":N,"exitCode":N}: the full exit code, which a Unix parent of Wine only
// sees in its low eight bits.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    std::wstring command_line = argv[1];
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("{\"error\":%lu}\n", GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hProcess);
    std::printf("{\"pid\":%lu,\"exitCode\":%lu}\n", process.dwProcessId, exit_code);
    return 0;
}
