// The small window of a passive run: the product's name, the stage text and a
// progress bar, drawn with GDI alone (no web view, no common controls), with
// no buttons, sized for its monitor's scale, and closed when the work ends.
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "app/resource_ids.h"
#include "app/unattended.h"
#include "platform/slim_lock.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "shell/dpi.h"
#include "shell/webview/main_window.h"

namespace tessaly {
namespace {

constexpr wchar_t kWindowClass[] = L"TessalyProgressWindow";
constexpr UINT kStageChanged = WM_APP + 1;
constexpr UINT kWorkEnded = WM_APP + 2;
constexpr unsigned kDefaultDpi = 96;
// A caption for the title and the taskbar, and nothing to click: no close, no minimise.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION;

// The page's colours, so that both faces of the installer look alike.
constexpr COLORREF kBackground = RGB(0x10, 0x14, 0x19);
constexpr COLORREF kText = RGB(0xF6, 0xFB, 0xFF);
constexpr COLORREF kMuted = RGB(0x91, 0xA7, 0xB5);
constexpr COLORREF kTrack = RGB(0x26, 0x31, 0x3A);
constexpr COLORREF kBar = RGB(0x18, 0xD6, 0xB3);

// The layout in logical pixels (96 DPI).
constexpr int kClientWidth = 440;
constexpr int kClientHeight = 136;
constexpr int kPadding = 24;
constexpr int kNameTop = 20;
constexpr int kNameHeight = 30;
constexpr int kStageTop = 58;
constexpr int kStageHeight = 22;
constexpr int kBarTop = 96;
constexpr int kBarHeight = 8;
constexpr int kNameFontSize = 22;
constexpr int kStageFontSize = 15;

int scaled(int logical, unsigned dpi) { return MulDiv(logical, static_cast<int>(dpi), kDefaultDpi); }

unique_gdi_object make_font(int logical_size, int weight, unsigned dpi) {
    return unique_gdi_object(CreateFontW(-scaled(logical_size, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                         CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
}

void fill(HDC dc, const RECT& area, COLORREF colour) {
    unique_gdi_object brush(CreateSolidBrush(colour));
    FillRect(dc, &area, static_cast<HBRUSH>(brush.get()));
}

void draw_text(HDC dc, const std::wstring& text, RECT area, HGDIOBJ font, COLORREF colour) {
    const HGDIOBJ previous = SelectObject(dc, font);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, previous);
}

class PassiveWindow {
public:
    // The window, shown in the middle of the primary monitor's work area; nothing
    // when the session has no display to show it on.
    static std::unique_ptr<PassiveWindow> open(const ProgressWindowText& text) {
        auto window = std::unique_ptr<PassiveWindow>(new PassiveWindow(text));
        if (!register_class()) return nullptr;
        HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, text.title.c_str(), kStyle, CW_USEDEFAULT,
                                    CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), window.get());
        if (!hwnd) return nullptr;
        window->fit_to_scale(dpi_for_window(hwnd), nullptr);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        UpdateWindow(hwnd);
        return window;
    }

    ~PassiveWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
    }

    // From any thread: the stage to show next.
    void show_stage(std::uint8_t percent, std::string_view text) {
        {
            std::lock_guard held(lock_);
            percent_ = percent > 100 ? 100 : percent;
            stage_ = to_utf16(text);
        }
        PostMessageW(hwnd_, kStageChanged, 0, 0);
    }

    // From any thread: the window closes itself.
    void work_ended() { PostMessageW(hwnd_, kWorkEnded, 0, 0); }

    // Until the window has closed.
    void run_message_loop() {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

private:
    explicit PassiveWindow(const ProgressWindowText& text) : text_(text) {}

    static bool register_class() {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = &PassiveWindow::procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON));
        window_class.lpszClassName = kWindowClass;
        return RegisterClassExW(&window_class) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* window = static_cast<PassiveWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
            window->hwnd_ = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        }
        auto* window = reinterpret_cast<PassiveWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        return window ? window->handle(message, wparam, lparam) : DefWindowProcW(hwnd, message, wparam, lparam);
    }

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
        case kStageChanged:
            InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        case kWorkEnded:
            DestroyWindow(hwnd_);
            return 0;
        case WM_CLOSE:  // the work decides when the window goes, not a click or Alt+F4
            return 0;
        case WM_DESTROY:
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            PostQuitMessage(0);
            return 0;
        case WM_DPICHANGED:
            fit_to_scale(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
            return 0;
        case WM_ERASEBKGND:  // the paint covers the whole client area
            return 1;
        case WM_PAINT:
            paint();
            return 0;
        default:
            return DefWindowProcW(hwnd_, message, wparam, lparam);
        }
    }

    // Fonts and size for the monitor's scale: at the place the system suggests
    // after a move, else in the middle of the monitor's work area.
    void fit_to_scale(unsigned dpi, const RECT* suggested) {
        dpi_ = dpi;
        name_font_ = make_font(kNameFontSize, FW_SEMIBOLD, dpi);
        stage_font_ = make_font(kStageFontSize, FW_NORMAL, dpi);
        if (suggested) {
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return;
        }
        RECT frame{0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)};
        AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_APPWINDOW);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& area = monitor.rcWork;
        SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
                     area.top + (area.bottom - area.top - height) / 2, width, height, SWP_NOZORDER);
    }

    void paint() {
        std::uint8_t percent;
        std::wstring stage;
        {
            std::lock_guard held(lock_);
            percent = percent_;
            stage = stage_;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        RECT client;
        GetClientRect(hwnd_, &client);
        fill(dc, client, kBackground);
        SetBkMode(dc, TRANSPARENT);
        const int left = scaled(kPadding, dpi_);
        const int right = client.right - scaled(kPadding, dpi_);
        draw_text(dc, text_.product_name,
                  {left, scaled(kNameTop, dpi_), right, scaled(kNameTop + kNameHeight, dpi_)}, name_font_.get(),
                  kText);
        draw_text(dc, stage, {left, scaled(kStageTop, dpi_), right, scaled(kStageTop + kStageHeight, dpi_)},
                  stage_font_.get(), kMuted);
        const RECT track{left, scaled(kBarTop, dpi_), right, scaled(kBarTop + kBarHeight, dpi_)};
        fill(dc, track, kTrack);
        RECT bar = track;
        bar.right = left + MulDiv(right - left, percent, 100);
        if (bar.right > bar.left) fill(dc, bar, kBar);
        EndPaint(hwnd_, &ps);
    }

    const ProgressWindowText text_;
    HWND hwnd_ = nullptr;
    unsigned dpi_ = kDefaultDpi;
    unique_gdi_object name_font_;
    unique_gdi_object stage_font_;
    SlimLock lock_;
    std::uint8_t percent_ = 0;
    std::wstring stage_;
};

}  // namespace

int run_in_progress_window(const ProgressWindowText& text, const UnattendedWork& work) {
    // Before the first window: sized and drawn for each monitor's own scale.
    enable_dpi_awareness();
    auto window = PassiveWindow::open(text);
    if (!window) return work([](std::uint8_t, std::string_view) {});

    int exit_code = 0;
    auto worker = JoinedThread::start([&] {
        exit_code = work([&window](std::uint8_t percent, std::string_view stage) { window->show_stage(percent, stage); });
        window->work_ended();
    });
    if (!worker) return work([](std::uint8_t, std::string_view) {});
    window->run_message_loop();
    worker->join();
    return exit_code;
}

}  // namespace tessaly
