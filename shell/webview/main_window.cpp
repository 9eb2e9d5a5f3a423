#include "shell/webview/main_window.h"

#include "platform/error_text.h"
#include "shell/dpi.h"

namespace tessaly {
namespace {

constexpr wchar_t kWindowClass[] = L"TessalySetupWindow";
constexpr UINT kRunWork = WM_APP + 1;  // lparam: a heap std::function<void()>, owned by the message
constexpr UINT kExit = WM_APP + 2;     // wparam: the exit code
constexpr unsigned kDefaultDpi = 96;
constexpr UINT_PTR kRepeatTimer = 1;

// No caption and no sizing border: the page draws the title bar. The minimise
// box and system menu keep the taskbar's minimise, restore and close working.
constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;

ATOM register_window_class(WNDPROC procedure, bool shadow, HBRUSH background) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    // The system's own shadow for frameless windows (drawn when the user's settings have shadows on).
    window_class.style = shadow ? CS_DROPSHADOW : 0;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = background;
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class);
}

// Sizes the window for its monitor's DPI; a frameless window's client area is the whole window.
void fit_to_dpi(HWND hwnd, const WindowConfig& config, unsigned dpi) {
    SetWindowPos(hwnd, nullptr, 0, 0, scale_for_dpi(config.inner_width, dpi), scale_for_dpi(config.inner_height, dpi),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

int scale_for_dpi(int logical, unsigned dpi) { return MulDiv(logical, static_cast<int>(dpi), kDefaultDpi); }

Result<unique_icon> icon_from_rgba(std::string_view rgba, int width, int height) {
    if (rgba.size() != static_cast<std::size_t>(width) * height * 4) return failure("window icon has the wrong size");
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = width;
    header.bV5Height = -height;  // rows top to bottom
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    unique_gdi_object colour(
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
    ReleaseDC(nullptr, screen);
    if (!colour) return failure("cannot create the window icon: " + last_error_text());
    auto* pixels = static_cast<unsigned char*>(bits);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {  // RGBA to the bitmap's BGRA
        pixels[i + 0] = static_cast<unsigned char>(rgba[i + 2]);
        pixels[i + 1] = static_cast<unsigned char>(rgba[i + 1]);
        pixels[i + 2] = static_cast<unsigned char>(rgba[i + 0]);
        pixels[i + 3] = static_cast<unsigned char>(rgba[i + 3]);
    }
    // The icon copies both bitmaps; the alpha channel makes the mask unused.
    unique_gdi_object mask(CreateBitmap(width, height, 1, 1, nullptr));
    ICONINFO info{TRUE, 0, 0, static_cast<HBITMAP>(mask.get()), static_cast<HBITMAP>(colour.get())};
    unique_icon icon(CreateIconIndirect(&info));
    if (!icon) return failure("cannot create the window icon: " + last_error_text());
    return icon;
}

Result<std::unique_ptr<MainWindow>> MainWindow::create(const WindowConfig& config) {
    std::unique_ptr<MainWindow> window(new MainWindow());
    // The page's background: no white or black flash before the web view has drawn.
    const std::uint32_t rgb = config.background_rgb;
    window->background_.reset(CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)));
    if (!register_window_class(&MainWindow::window_procedure, config.shadow,
                               static_cast<HBRUSH>(window->background_.get()))) {
        return failure("cannot register the window class: " + last_error_text());
    }
    // Created as an overlapped window, hidden: only those get the system's default
    // position; the frameless style follows before it is shown.
    HWND hwnd = CreateWindowExW(kExStyle, kWindowClass, config.title.c_str(), WS_OVERLAPPED | WS_CAPTION,
                                CW_USEDEFAULT, CW_USEDEFAULT, config.inner_width, config.inner_height, nullptr,
                                nullptr, GetModuleHandleW(nullptr), window.get());
    if (!hwnd) return failure("cannot create the window: " + last_error_text());
    SetWindowLongPtrW(hwnd, GWL_STYLE, kStyle);
    fit_to_dpi(hwnd, config, dpi_for_window(hwnd));

    if (auto icon = icon_from_rgba(config.icon_rgba, config.icon_size, config.icon_size)) {
        window->icon_ = std::move(*icon);
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->icon_.get()));
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->icon_.get()));
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    return window;
}

bool MainWindow::bring_existing_to_front() {
    HWND existing = FindWindowW(kWindowClass, nullptr);
    if (!existing) return false;
    if (IsIconic(existing)) ShowWindow(existing, SW_RESTORE);
    SetForegroundWindow(existing);
    return true;
}

MainWindow::~MainWindow() {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

bool MainWindow::post(std::function<void()> work) {
    auto* queued = new std::function<void()>(std::move(work));
    if (PostMessageW(hwnd_, kRunWork, 0, reinterpret_cast<LPARAM>(queued))) return true;
    delete queued;
    return false;
}

bool MainWindow::post_exit(int exit_code) { return PostMessageW(hwnd_, kExit, static_cast<WPARAM>(exit_code), 0); }

void MainWindow::minimize() { ShowWindow(hwnd_, SW_MINIMIZE); }

void MainWindow::repeat(unsigned milliseconds, std::function<void()> work) {
    on_timer_ = std::move(work);
    SetTimer(hwnd_, kRepeatTimer, milliseconds, nullptr);
}

int MainWindow::run_message_loop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK MainWindow::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        window->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return window ? window->handle(message, wparam, lparam) : DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case kRunWork: {
        std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
        (*work)();
        return 0;
    }
    case kExit:
        PostQuitMessage(static_cast<int>(wparam));
        return 0;
    case WM_CLOSE:  // the system's close request (taskbar, Alt+F4) ends the program
        if (on_close_) {
            on_close_();
        } else {
            PostQuitMessage(0);
        }
        return 0;
    case WM_SIZE:
        if (on_resize_ && wparam != SIZE_MINIMIZED) {
            RECT client;
            GetClientRect(hwnd_, &client);
            on_resize_(client);
        }
        return 0;
    case WM_ACTIVATE:
        // Alt+Tab, a click on the taskbar button, a closed dialog: Windows gives the
        // focus to this window itself, where no key reaches the page.
        if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam) && on_focus_) on_focus_();
        return DefWindowProcW(hwnd_, message, wparam, lparam);
    case WM_SETFOCUS:
        if (on_focus_) on_focus_();
        return 0;
    case WM_MOVE:
        if (on_move_) on_move_();
        return 0;
    case WM_TIMER:
        if (wparam == kRepeatTimer && on_timer_) on_timer_();
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd_, message, wparam, lparam);
    }
}

}  // namespace tessaly
