#include "platform/process_stop.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "platform/unique_handle.h"

namespace tessaly {
namespace {

struct RunningProcess {
    DWORD id;
    std::wstring image_name;
};

// The processes running now, by id and image name (the file name of the
// executable, without its folder). Empty when the system cannot list them.
std::vector<RunningProcess> running_processes() {
    std::vector<RunningProcess> processes;
    const unique_file snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return processes;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        processes.push_back({entry.th32ProcessID, entry.szExeFile});
    }
    return processes;
}

bool same_file_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// Asks the system to end the process; the handle to wait on when it did.
unique_handle terminate(DWORD process_id) {
    unique_handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id));
    if (!process || !TerminateProcess(process.get(), 1)) return {};
    return process;
}

}  // namespace

void end_processes_named(std::span<const std::wstring_view> image_names, std::chrono::milliseconds wait) {
    const std::vector<RunningProcess> processes = running_processes();
    const DWORD own_id = GetCurrentProcessId();
    std::vector<unique_handle> ending;
    for (const std::wstring_view name : image_names) {
        for (const RunningProcess& process : processes) {
            if (process.id == own_id || !same_file_name(process.image_name, name)) continue;
            if (unique_handle ended = terminate(process.id)) ending.push_back(std::move(ended));
        }
    }
    // Termination is asynchronous: the files stay in use until each process is gone.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max<long long>(wait.count(), 0));
    for (const unique_handle& process : ending) {
        const ULONGLONG now = GetTickCount64();
        WaitForSingleObject(process.get(), now < deadline ? static_cast<DWORD>(deadline - now) : 0);
    }
}

}  // namespace tessaly
