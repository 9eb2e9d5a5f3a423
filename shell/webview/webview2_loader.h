#pragma once
// Finds the WebView2 runtime and asks it for an environment, in place of
// Microsoft's loader library: nothing is linked from the SDK and no DLL lies
// beside the executable.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/webview/webview2.h"

namespace tessaly {

// Where the runtime's client DLL is and how it was found.
struct WebView2Runtime {
    std::wstring client_dll;  // ...\EBWebView\x64\EmbeddedBrowserWebView.dll
    bool fixed_version = false;  // from WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, not the installed runtime
    // The fixed-version folder as an absolute path; empty for the installed runtime.
    std::wstring fixed_folder;
};

// What finding the runtime reads from the system, so that each source can be
// tried alone.
struct RuntimeProbe {
    using ReadValue = std::function<std::optional<std::wstring>(std::wstring_view key, std::wstring_view name)>;
    std::optional<std::wstring> browser_folder_variable;  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
    std::wstring executable_folder;  // a relative variable is taken against it
    ReadValue read_machine;  // HKLM, 32-bit view
    ReadValue read_user;     // HKCU
    std::function<bool(const std::wstring& path)> is_file;
};

// The probe of this process and machine.
RuntimeProbe system_runtime_probe();

// The folder that WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names (relative to the
// executable's folder unless absolute), as the documented loader honours it;
// else the installed runtime from its registration: per machine, then per user,
// and in each the version folder, then the application folder with its version.
// Only a client DLL that exists counts: a stale entry falls through to the next.
Result<WebView2Runtime> find_webview2_runtime(const RuntimeProbe& probe);

// Loads the runtime's client DLL and asks it to create an environment whose user
// data lives in the folder; the handler receives the outcome, possibly before
// this returns. The DLL stays loaded for the life of the process: the objects it
// hands out live in it.
Status create_webview2_environment(const WebView2Runtime& runtime, const std::wstring& user_data_folder,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace tessaly
