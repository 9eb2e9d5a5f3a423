#pragma once
// Child programs and the end of this process.
#include <string>
#include <vector>

#include "platform/result.h"

namespace tessaly {

// What becomes of a child's output stream.
enum class Output {
    Capture,  // collected and returned
    Inherit,  // the child writes to this process's own stream
    Discard,  // the child writes to the null device
};

struct ChildResult {
    unsigned long exit_code = 0;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// Runs a program by its full path with each argument quoted by the standard
// rules, without a console window and with an empty standard input, and waits
// for it without a time limit. Fails only when the program cannot be started.
Result<ChildResult> run_child(const std::wstring& program, const std::vector<std::wstring>& arguments,
                              Output out, Output err);

// Starts a program the same way, with both output streams discarded, and does not
// wait: the child outlives this process. An empty working directory is this process's own.
Status start_detached(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      const std::wstring& working_directory = {});

// Full paths of the system tools in the system folder, never found through the
// program search (which would start in the installer's own folder).
std::wstring system_folder();
std::wstring system_tool_path(const std::wstring& file_name);
std::wstring powershell_path();

// The full path of the running executable; fails with the system's error text.
Result<std::wstring> running_executable_path();

// The identifier of this process.
unsigned long current_process_id();

// Allows DLLs to be loaded from the system folder only. Called first at start-up,
// before anything else can load a DLL from the installer's own folder.
void restrict_dll_search_to_system_folder();

// Ends the process at once with the exit code.
[[noreturn]] void exit_process(int exit_code);

}  // namespace tessaly
