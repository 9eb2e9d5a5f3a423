// A child program for the passive-window test: prints "watching" once it runs,
// so that the test starts the program it watches only then, waits up to a minute for a
// top-level window of the class named by its argument, prints what a person
// would see of it as one JSON line (title, client size in pixels, whether it has
// a system menu or a minimise or maximise box) once it is shown, then waits for it to go and
// prints "closed". Exits with 1 when no such window came or it did not go.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Waits for a shown window of the class (a window is made before it is shown),
// or for none to be left.
HWND wait_for(const wchar_t* window_class, bool present) {
    for (int i = 0; i < 600; ++i) {
        HWND hwnd = FindWindowW(window_class, nullptr);
        if (present && hwnd && IsWindowVisible(hwnd)) return hwnd;
        if (!present && !hwnd) return HWND(1);
        Sleep(100);
    }
    return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    // Sizes as they are on the screen, not as the system would scale them for an unaware program.
    SetProcessDPIAware();
    std::printf("watching\n");
    std::fflush(stdout);
    HWND hwnd = wait_for(argv[1], true);
    if (!hwnd) return 1;
    wchar_t title[256] = L"";
    GetWindowTextW(hwnd, title, 256);
    RECT client{};
    GetClientRect(hwnd, &client);
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    std::printf("{\"title\":\"%s\",\"clientWidth\":%ld,\"clientHeight\":%ld,\"systemMenu\":%s,\"minimizeBox\":%s,"
                "\"maximizeBox\":%s,\"visible\":%s}\n",
                utf8(title).c_str(), client.right, client.bottom, (style & WS_SYSMENU) ? "true" : "false",
                (style & WS_MINIMIZEBOX) ? "true" : "false", (style & WS_MAXIMIZEBOX) ? "true" : "false",
                IsWindowVisible(hwnd) ? "true" : "false");
    std::fflush(stdout);
    if (!wait_for(argv[1], false)) return 1;
    std::printf("closed\n");
    return 0;
}
