#pragma once
// The window `main`: frameless, fixed size, with a taskbar button and a drop
// shadow. It runs work handed to it from any thread on its own thread.
#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>

#include "app/app_config.h"
#include "platform/result.h"
#include "platform/unique_handle.h"

namespace tessaly {

struct IconTraits {
    using Type = HICON;
    static HICON invalid() { return nullptr; }
    static void close(HICON icon) { ::DestroyIcon(icon); }
};
using unique_icon = UniqueAny<IconTraits>;
struct GdiObjectTraits {
    using Type = HGDIOBJ;
    static HGDIOBJ invalid() { return nullptr; }
    static void close(HGDIOBJ object) { ::DeleteObject(object); }
};
using unique_gdi_object = UniqueAny<GdiObjectTraits>;

// An icon from 32-bit RGBA pixels, rows top to bottom.
Result<unique_icon> icon_from_rgba(std::string_view rgba, int width, int height);

// The size in physical pixels of a length in logical pixels at this DPI.
int scale_for_dpi(int logical, unsigned dpi);

class MainWindow {
public:
    // Called on the window's thread with the new client size.
    using ResizeHandler = std::function<void(RECT client)>;

    // Creates the window at the system's default position, sized from its
    // monitor's scale, and shows it.
    static Result<std::unique_ptr<MainWindow>> create(const WindowConfig& config);

    // Restores the window of this class that another process of the session shows
    // and brings it to the front; false when there is none.
    static bool bring_existing_to_front();

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow();

    HWND hwnd() const { return hwnd_; }
    void on_resize(ResizeHandler handler) { on_resize_ = std::move(handler); }
    // Called on the window's thread when the window is activated or takes the focus.
    void on_focus(std::function<void()> handler) { on_focus_ = std::move(handler); }
    // Called on the window's thread when the system asks the window to close
    // (the taskbar, Alt+F4); without a handler the program ends with code 0.
    void on_close(std::function<void()> handler) { on_close_ = std::move(handler); }
    // Called on the window's thread after the window has moved on the screen.
    void on_move(std::function<void()> handler) { on_move_ = std::move(handler); }

    // Runs the work on the window's thread every so many milliseconds.
    void repeat(unsigned milliseconds, std::function<void()> work);

    // Queues the work to run on the window's thread; false when it cannot be queued.
    bool post(std::function<void()> work);

    // Asks the message loop to end with this exit code; false when it cannot be asked.
    bool post_exit(int exit_code);

    void minimize();

    // Runs the message loop until the window is closed or an exit is asked for;
    // answers the exit code.
    int run_message_loop();

private:
    MainWindow() = default;
    static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

    HWND hwnd_ = nullptr;
    unique_icon icon_;
    unique_gdi_object background_;
    ResizeHandler on_resize_;
    std::function<void()> on_focus_;
    std::function<void()> on_move_;
    std::function<void()> on_close_;
    std::function<void()> on_timer_;
};

}  // namespace tessaly
