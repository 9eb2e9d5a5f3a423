// A stand-in for a system tool in the uninstall tests: appends one line to the file
// named by TESSALY_LAUNCH_RECORD, a JSON object with the arguments (as the C
// runtime split them) and the working directory it was started in, and exits 0.
#include <windows.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/text.h"

int wmain(int argc, wchar_t** argv) {
    wchar_t record_path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"TESSALY_LAUNCH_RECORD", record_path, MAX_PATH)) return 0;
    wchar_t directory[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, directory);

    nlohmann::json record{{"args", nlohmann::json::array()},
                          {"cwd", tessaly::to_utf8(std::wstring(directory, length))}};
    for (int i = 1; i < argc; ++i) record["args"].push_back(tessaly::to_utf8(argv[i]));
    const std::string line = record.dump() + "\n";
    HANDLE file = CreateFileW(record_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
