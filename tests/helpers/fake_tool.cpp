// Stands in for a system tool in a throwaway Wine prefix: waits while the file
// named by FAKE_TOOL_WAIT_FOR (if set) is missing, so that a test can hold the
// program that runs it mid-way; then writes the value of FAKE_TOOL_STDERR (if
// set) to standard error and exits with code 1.
#include <windows.h>

#include <string>

int wmain() {
    wchar_t gate[MAX_PATH];
    const DWORD gate_length = GetEnvironmentVariableW(L"FAKE_TOOL_WAIT_FOR", gate, MAX_PATH);
    if (gate_length > 0 && gate_length < MAX_PATH) {
        while (GetFileAttributesW(gate) == INVALID_FILE_ATTRIBUTES) Sleep(100);
    }
    char text[1024];
    const DWORD length = GetEnvironmentVariableA("FAKE_TOOL_STDERR", text, sizeof(text));
    if (length > 0 && length < sizeof(text)) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, length, &written, nullptr);
    }
    return 1;
}
