#pragma once
// The display scale, through the newest calls the running Windows has. Windows
// 10 before 1703 lacks the per-monitor v2 awareness, before 1607 GetDpiForWindow:
// both are looked up at run time, so that the program still starts there.
#include <windows.h>

namespace tessaly {

// Makes the process DPI aware before its first window: per monitor (v2) where
// the system knows it, else per monitor through shcore, else system-wide.
void enable_dpi_awareness();

// The DPI of the monitor the window is on, or the system's when that cannot be asked.
unsigned dpi_for_window(HWND hwnd);

}  // namespace tessaly
