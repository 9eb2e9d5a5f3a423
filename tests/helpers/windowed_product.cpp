// A stand-in for a running copy of the product with a window, as a game has:
//
//   windowed_product.exe REPORT_FILE [--ignore-close]
//
// Shows a top-level window and runs until it is closed. On WM_CLOSE it writes
// "asked" to REPORT_FILE; then it closes its window and exits with 0, or, with
// --ignore-close, keeps running as a game stuck in a loop would.
#include <windows.h>

#include <string>

namespace {

struct Behaviour {
    std::wstring report_file;
    bool ignore_close = false;
};

Behaviour behaviour;

void report(const char* text) {
    HANDLE file = CreateFileW(behaviour.report_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            report("asked");
            if (!behaviour.ignore_close) DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    behaviour.report_file = argv[1];
    behaviour.ignore_close = argc > 2 && std::wstring(argv[2]) == L"--ignore-close";
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"TessalyStandIn";
    if (!RegisterClassW(&window_class)) return 3;
    HWND window = CreateWindowExW(0, window_class.lpszClassName, L"Tessaly", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, window_class.hInstance, nullptr);
    if (!window) return 4;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    report("running");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
