#pragma once
// The dialogs that the page may ask for, and the message shown when the web-view
// runtime is missing. Each is modal to its owner window.
#include <windows.h>

#include <optional>
#include <string>

namespace tessaly {

// Lets the user choose one folder, starting in the given one when it exists;
// nothing when the user cancelled or the dialog could not be shown.
std::optional<std::wstring> pick_folder(HWND owner, const std::wstring& start_folder);

// A yes/no question; true only for yes.
bool ask_yes_no(HWND owner, const std::wstring& title, const std::wstring& question);

// Tells the user, in Chinese and English, that the WebView2 runtime is needed and where to get it.
void show_missing_runtime(const std::wstring& title);

}  // namespace tessaly
