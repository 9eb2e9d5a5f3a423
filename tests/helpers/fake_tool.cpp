// Stands in for a system tool in a throwaway Wine prefix: writes the value of
// FAKE_TOOL_STDERR (if set) to standard error and exits with code 1.
#include <windows.h>

#include <string>

int wmain() {
    char text[1024];
    const DWORD length = GetEnvironmentVariableA("FAKE_TOOL_STDERR", text, sizeof(text));
    if (length > 0 && length < sizeof(text)) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, length, &written, nullptr);
    }
    return 1;
}
