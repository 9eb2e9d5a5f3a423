#pragma once
// Finds the WebView2 runtime and asks it for an environment, in place of
// Microsoft's loader library: nothing is linked from the SDK and no DLL lies
// beside the executable.
#include <string>

#include "platform/result.h"
#include "shell/webview/webview2.h"

namespace tessaly {

// Where the runtime's client DLL is and how it was found.
struct WebView2Runtime {
    std::wstring client_dll;  // ...\EBWebView\x64\EmbeddedBrowserWebView.dll
    bool fixed_version = false;  // from WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, not the installed runtime
};

// The folder that WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names, as the documented
// loader honours it; else the installed runtime from its registration (per machine,
// then per user). Only a client DLL that exists counts; fails when none is found.
Result<WebView2Runtime> find_webview2_runtime();

// Loads the runtime's client DLL and asks it to create an environment whose user
// data lives in the folder; the handler receives the outcome, possibly before
// this returns. The DLL stays loaded for the life of the process: the objects it
// hands out live in it.
Status create_webview2_environment(const WebView2Runtime& runtime, const std::wstring& user_data_folder,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace tessaly
