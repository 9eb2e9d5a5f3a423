#pragma once
// The dialogs that the page may ask for, and the message shown when the web-view
// runtime is missing. Each is modal to its owner window.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Lets the user choose one folder, starting in the given one when it exists;
// nothing when the user cancelled; a failure when the dialog could not be shown.
Result<std::optional<std::wstring>> pick_folder(HWND owner, const std::wstring& start_folder);

// A yes/no question; true only for yes.
bool ask_yes_no(HWND owner, const std::wstring& title, const std::wstring& question);

// Tells the user, in Chinese and English, that the WebView2 runtime is needed and where to get it.
void show_missing_runtime(const std::wstring& title);

// Tells the user that the window could not be made, and why; the process then ends.
void show_startup_failure(const std::wstring& title, std::string_view error);

}  // namespace tessaly
