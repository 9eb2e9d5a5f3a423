#include "platform/process_stop.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/comparison_key.h"
#include "platform/unique_handle.h"
#include "platform/user_account.h"

namespace tessaly {
namespace {

struct RunningProcess {
    DWORD id;
    std::wstring image_name;
};

// A process chosen to end, held open from the check of its path to its end, so
// that its id cannot pass to another process in between.
struct OwnedProcess {
    DWORD id;
    unique_handle handle;
    bool asked_to_close = false;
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

// The full Win32 path of the process's executable; empty when it cannot be read.
std::wstring image_path(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) return {};
    path.resize(size);
    return path;
}

// The process opened for ending, when it is this user's and `is_to_end` accepts its path.
unique_handle open_if_owned(DWORD process_id, const ImagePathTest& is_to_end) {
    unique_handle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id));
    if (!process || !runs_as_current_user(process.get())) return {};
    const std::wstring path = image_path(process.get());
    if (path.empty() || !is_to_end(path)) return {};
    return process;
}

// Posts WM_CLOSE to every top-level window of the processes, as a person closing
// them would, and marks the processes that got one.
void ask_to_close(std::vector<OwnedProcess>& processes) {
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& owned = *reinterpret_cast<std::vector<OwnedProcess>*>(context);
            DWORD process_id = 0;
            GetWindowThreadProcessId(window, &process_id);
            for (OwnedProcess& process : owned) {
                if (process.id != process_id) continue;
                if (PostMessageW(window, WM_CLOSE, 0, 0)) process.asked_to_close = true;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&processes));
}

class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds span)
        : end_(GetTickCount64() + static_cast<ULONGLONG>(std::max<long long>(span.count(), 0))) {}
    DWORD remaining() const {
        const ULONGLONG now = GetTickCount64();
        return now < end_ ? static_cast<DWORD>(end_ - now) : 0;
    }

private:
    ULONGLONG end_;
};

bool has_exited(const OwnedProcess& process, DWORD wait_ms) {
    return WaitForSingleObject(process.handle.get(), wait_ms) == WAIT_OBJECT_0;
}

}  // namespace

void end_owned_processes(std::span<const std::wstring_view> image_names, const ImagePathTest& is_to_end,
                         ProcessStopWaits waits) {
    const std::vector<RunningProcess> running = running_processes();
    const DWORD own_id = GetCurrentProcessId();
    std::vector<OwnedProcess> owned;
    for (const std::wstring_view name : image_names) {
        for (const RunningProcess& process : running) {
            if (process.id == own_id || !same_comparison_key(process.image_name, name)) continue;
            if (unique_handle handle = open_if_owned(process.id, is_to_end)) owned.push_back({process.id, std::move(handle)});
        }
    }
    if (owned.empty()) return;

    // A game asked to close can save first; one without a window has nothing to ask.
    ask_to_close(owned);
    const Deadline closing(waits.close);
    for (const OwnedProcess& process : owned) {
        if (process.asked_to_close) (void)has_exited(process, closing.remaining());
    }

    std::vector<const OwnedProcess*> ending;
    for (const OwnedProcess& process : owned) {
        if (!has_exited(process, 0) && TerminateProcess(process.handle.get(), 1)) ending.push_back(&process);
    }
    // Termination is asynchronous: the files stay in use until each process is gone.
    const Deadline ended(waits.end);
    for (const OwnedProcess* process : ending) (void)has_exited(*process, ended.remaining());
}

}  // namespace tessaly
