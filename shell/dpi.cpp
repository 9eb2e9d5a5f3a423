/*
 * Sets the process's DPI awareness and reads a window's DPI, each by trying newer Windows calls
 * first and falling back to an older one. The newer calls are fetched by name through
 * system_function, where a null pointer means that the running system lacks the call. A call that
 * is found but fails also leads on to the next.
 */
#include "shell/dpi.h"

namespace tessaly {
namespace {

using SetContextFunction = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using SetAwarenessFunction = HRESULT(WINAPI*)(int);  // shcore's PROCESS_DPI_AWARENESS
using DpiForWindowFunction = UINT(WINAPI*)(HWND);
using DpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

// A library loaded here is never freed, so the returned pointer stays valid as long as the process
// runs.
template <class Function>
Function system_function(const wchar_t* dll, const char* name) {
    HMODULE module = GetModuleHandleW(dll);
    // shcore.dll is not loaded by the program's imports; the system folder is the only place it comes from.
    if (!module) module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void enable_dpi_awareness() {
    if (auto set_context = system_function<SetContextFunction>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
    }
    if (auto set_awareness = system_function<SetAwarenessFunction>(L"shcore.dll", "SetProcessDpiAwareness")) {
        if (SUCCEEDED(set_awareness(kProcessPerMonitorDpiAware))) return;
    }
    SetProcessDPIAware();
}

unsigned dpi_for_window(HWND hwnd) {
    if (auto for_window = system_function<DpiForWindowFunction>(L"user32.dll", "GetDpiForWindow")) {
        // Zero is the call's failure value, so it must not be returned as a scale.
        if (const UINT dpi = for_window(hwnd)) return dpi;
    }
    if (auto for_monitor = system_function<DpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor")) {
        UINT x = 0, y = 0;
        if (SUCCEEDED(for_monitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y)) && x) {
            return x;
        }
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // 96 DPI is the unscaled 100 %, used when the device reports no positive value.
    return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

}  // namespace tessaly
