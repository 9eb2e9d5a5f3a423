// The Tessaly game box demo: the product the installer carries. One window that
// says what it is; it ends when the window closes.
#include <windows.h>

namespace {

constexpr wchar_t kWindowClass[] = L"TessalyDemoWindow";
constexpr wchar_t kGreeting[] = L"Tessaly game box demo (Corvel)";

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint marks the area as painted; without it Windows would keep sending
            // WM_PAINT. Each call needs its EndPaint.
            HDC dc = BeginPaint(window, &paint);
            RECT area;
            GetClientRect(window, &area);
            // A length of -1 means the text is null-terminated. DT_VCENTER takes effect only
            // together with DT_SINGLELINE.
            DrawTextW(dc, kGreeting, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_DESTROY:
            // Puts WM_QUIT in the queue, which ends the loop in wWinMain; otherwise the process
            // would go on without a window.
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // A system colour given as a class brush must have 1 added to its index.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&window_class)) return 1;

    HWND window = CreateWindowExW(0, kWindowClass, L"Tessaly", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  640, 360, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;  // no display: nothing to show
    ShowWindow(window, show);

    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error, so comparing with 0 ends the loop in
    // both cases.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
