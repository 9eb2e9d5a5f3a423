/*
 * Starts child programs with chosen standard handles, and answers a few questions about this
 * process and the system folder. Running a child goes in a fixed order: open the null input, set
 * up each output stream, start the child, close this side's copies of the write ends, drain the
 * pipes, and only then wait for the exit code. A detached start shares the same creation step but
 * gives the child null devices and keeps no handle to it.
 */
#include "platform/process.h"

#include <windows.h>

#include <cstdio>
#include <optional>

#include "platform/command_line.h"
#include "platform/error_text.h"
#include "platform/grow_buffer.h"
#include "platform/thread.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

// Both ends of an anonymous pipe, the child's end inheritable.
struct Pipe {
    unique_handle read;
    unique_handle write;
};

Result<Pipe> make_output_pipe() {
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    Pipe pipe;
    if (!CreatePipe(pipe.read.put(), pipe.write.put(), &inheritable, 0)) return failure(last_error_text());
    // CreatePipe gives both ends the same attributes, so the end that stays here is made private
    // again afterwards.
    SetHandleInformation(pipe.read.get(), HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

Result<unique_file> open_null_device(DWORD access) {
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    unique_file file(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_EXISTING, 0, nullptr));
    if (!file) return failure(last_error_text());
    return file;
}

// Reads until no write end is open any more; ReadFile then fails with a broken pipe, which is the
// normal end. Any other read error ends the loop too, and the bytes read so far are returned.
std::string read_all(HANDLE pipe) {
    std::string bytes;
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(pipe, buffer, sizeof(buffer), &count, nullptr) && count > 0) bytes.append(buffer, count);
    return bytes;
}

// The handles a child gets for one output stream, and what keeps them alive.
struct StreamSetup {
    // Borrowed from pipe_write or null_device below, so the setup has to live until the child is
    // started.
    HANDLE child_end = nullptr;
    // Set only for Output::Capture, which is how run_child knows that there is something to read.
    unique_handle pipe_read;
    unique_handle pipe_write;
    unique_file null_device;
};

Result<StreamSetup> prepare_stream(Output mode, DWORD std_handle) {
    StreamSetup setup;
    if (mode == Output::Capture) {
        auto pipe = make_output_pipe();
        if (!pipe) return failure(pipe.error());
        setup.pipe_read = std::move(pipe->read);
        setup.pipe_write = std::move(pipe->write);
        setup.child_end = setup.pipe_write.get();
        return setup;
    }
    if (mode == Output::Inherit) {
        HANDLE own = GetStdHandle(std_handle);
        // Only a handle that the child can inherit may be handed over; without one, discard.
        DWORD flags = 0;
        // A process without a console may have no standard handle, and a value left there may no
        // longer be open. Each failed test falls through to the null device.
        if (own && own != INVALID_HANDLE_VALUE && GetHandleInformation(own, &flags)) {
            HANDLE copy = nullptr;
            if (DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                                DUPLICATE_SAME_ACCESS)) {
                // The copy is not always a pipe, but kept here it is closed by run_child together
                // with the real write ends.
                setup.pipe_write.reset(copy);
                setup.child_end = copy;
                return setup;
            }
        }
    }
    auto null_device = open_null_device(GENERIC_WRITE);
    if (!null_device) return failure(null_device.error());
    setup.null_device = std::move(*null_device);
    setup.child_end = setup.null_device.get();
    return setup;
}

// Starts the child with exactly these three handles inheritable, so that pipes of
// other children started at the same time never leak into this one.
Result<PROCESS_INFORMATION> create_child(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                         HANDLE in, HANDLE out, HANDLE err,
                                         const std::wstring& working_directory = {}) {
    HANDLE handles[3] = {in, out, err};
    // The system refuses a list that names a handle twice. start_detached passes one handle for
    // both outputs, so only the first two entries are then given.
    const DWORD handle_count = (out == err) ? 2 : 3;

    SIZE_T size = 0;
    // This first call is expected to fail; it only puts the bytes needed for one attribute into
    // `size`.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return failure(last_error_text());
    // Declared after `storage`, so on each return below the list is deleted while its memory still
    // exists.
    struct Cleanup {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~Cleanup() { DeleteProcThreadAttributeList(list); }
    } cleanup{attributes};
    // The list keeps a pointer to `handles`, not a copy, so the array must stay alive until
    // CreateProcessW has returned.
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   handle_count * sizeof(HANDLE), nullptr, nullptr)) {
        return failure(last_error_text());
    }

    STARTUPINFOEXW startup{};
    // The size must be that of the extended structure, to go with EXTENDED_STARTUPINFO_PRESENT
    // below.
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = attributes;

    // CreateProcessW may write into the command line, so it gets a string of its own that can be
    // changed.
    std::wstring command_line = make_command_line(program, arguments);
    PROCESS_INFORMATION info{};
    // Inheritance must be on for the handle list to work; the list then narrows it to the handles
    // named. The null environment gives the child this process's own.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, working_directory.empty() ? nullptr : working_directory.c_str(),
                        &startup.StartupInfo, &info)) {
        return failure(last_error_text());
    }
    // Both handles in `info` now belong to the caller, who has to close them.
    return info;
}

}  // namespace

Result<ChildResult> run_child(const std::wstring& program, const std::vector<std::wstring>& arguments,
                              Output out, Output err) {
    auto input = open_null_device(GENERIC_READ);
    if (!input) return failure(input.error());
    auto out_setup = prepare_stream(out, STD_OUTPUT_HANDLE);
    if (!out_setup) return failure(out_setup.error());
    auto err_setup = prepare_stream(err, STD_ERROR_HANDLE);
    if (!err_setup) return failure(err_setup.error());

    auto started = create_child(program, arguments, input->get(), out_setup->child_end, err_setup->child_end);
    if (!started) return failure(started.error());
    unique_handle process(started->hProcess);
    unique_handle thread(started->hThread);
    thread.reset();

    // The child holds its own copies now; ours must go so that reads see the end.
    out_setup->pipe_write.reset();
    // With a write end still open here, read_all would never see the end of the stream, even after
    // the child is gone.
    err_setup->pipe_write.reset();

    ChildResult result;
    // Both pipes are drained at once: a child that fills one while we wait on the other would hang.
    std::optional<JoinedThread> err_reader;
    if (err_setup->pipe_read) {
        // The thread writes only stderr_bytes and this one only stdout_bytes until the join, so
        // `result` needs no lock.
        auto reader = JoinedThread::start([&] { result.stderr_bytes = read_all(err_setup->pipe_read.get()); });
        if (!reader) {
            // Without a reader the child could block on a full stderr pipe, so it is ended and the
            // call fails.
            TerminateProcess(process.get(), 1);
            return failure(reader.error());
        }
        err_reader.emplace(std::move(*reader));
    }
    if (out_setup->pipe_read) result.stdout_bytes = read_all(out_setup->pipe_read.get());
    // The thread writes into `result`, so it has to be finished before `result` is returned.
    err_reader.reset();  // joined

    // Waiting before the reads could hang: a child blocked on a full pipe never exits.
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    // Asked only after the wait, since a process still running would answer STILL_ACTIVE (259).
    GetExitCodeProcess(process.get(), &code);
    result.exit_code = code;
    return result;
}

Status start_detached(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      const std::wstring& working_directory) {
    auto input = open_null_device(GENERIC_READ);
    if (!input) return failure(input.error());
    auto output = open_null_device(GENERIC_WRITE);
    if (!output) return failure(output.error());
    auto started = create_child(program, arguments, input->get(), output->get(), output->get(), working_directory);
    if (!started) return failure(started.error());
    // Closing these handles does not end the child; it only gives up this process's hold on it.
    CloseHandle(started->hThread);
    CloseHandle(started->hProcess);
    return {};
}


std::wstring system_folder() {
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    // A buffer that is too small answers the size needed, and a failure answers 0; both give an
    // empty text.
    return std::wstring(buffer, length < MAX_PATH ? length : 0);
}

std::wstring system_tool_path(const std::wstring& file_name) { return system_folder() + L"\\" + file_name; }

std::wstring powershell_path() { return system_tool_path(L"WindowsPowerShell\\v1.0\\powershell.exe"); }

Result<std::wstring> running_executable_path() {
    auto path = call_with_growing_buffer([](wchar_t* buffer, DWORD size) {
        // A path cut to the first 261 characters answers 261, which would make the helper retry at
        // the same size. Answering 261 + 260 makes the next buffer 521.
        const DWORD length = GetModuleFileNameW(nullptr, buffer, size);
        // A path cut to fit answers the full buffer size; ask again with a larger one.
        return length == size ? size + MAX_PATH : length;
    });
    if (!path) return failure(last_error_text());
    return *path;
}

unsigned long current_process_id() { return GetCurrentProcessId(); }

void restrict_dll_search_to_system_folder() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

void exit_process(int exit_code) {
    // ExitProcess does not unwind the stack, so destructors of live locals do not run; buffered
    // stream output is written out before it.
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(exit_code));
}

}  // namespace tessaly
