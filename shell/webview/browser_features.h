#pragma once
// What of the browser the page may use. The window is an installer, not a
// browser: a reload, print, find bar or zoom mid-install only does harm. A
// runtime older than an interface leaves that part as it is, or the older
// means below take its place.
#include <windows.h>

#include "platform/result.h"
#include "shell/webview/com_callback.h"

namespace tessaly {

// Scripts and the page's messages on; developer tools, zoom, pinch zoom, swipe
// navigation, the status bar and the browser's own keys (reload, print, find)
// off, while editing keys keep working; autofill on; the page's title strip
// may move the window; files dropped on the window are not opened.
void configure_browser_features(ICoreWebView2* webview, ICoreWebView2Controller* controller);

// The default context menu only in a text field and only with its edit items
// (cut, copy, paste, select all, undo, redo); none elsewhere. Without the
// event the default menu is switched off altogether; without the key setting
// the browser's keys are caught as they are pressed. Alt+F4 in the page
// closes the window.
Status restrict_context_menu_and_keys(ICoreWebView2* webview, ICoreWebView2Controller* controller, HWND window);

}  // namespace tessaly
