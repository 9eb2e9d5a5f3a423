#include "shell/webview/webview2_loader.h"

#include "platform/error_text.h"
#include "platform/registry.h"
#include "platform/system_paths.h"

#include <optional>

namespace tessaly {
namespace {

constexpr wchar_t kClientDllUnderRuntime[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
// The registration of the Evergreen WebView2 runtime; its value "EBWebView" is
// the folder of the installed version.
constexpr wchar_t kRuntimeClientState[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr char kCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";

// The runtime kinds that the client DLL's export tells apart.
constexpr int kInstalledRuntime = 0;
constexpr int kFixedVersionRuntime = 1;

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

bool is_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring client_dll_under(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder + kClientDllUnderRuntime;
}

std::optional<std::wstring> registered_runtime_folder() {
    if (auto folder = read_machine_string_value_32(kRuntimeClientState, L"EBWebView"); folder && !folder->empty()) {
        return folder;
    }
    if (auto folder = read_user_string_value(kRuntimeClientState, L"EBWebView"); folder && !folder->empty()) {
        return folder;
    }
    return std::nullopt;
}

}  // namespace

Result<WebView2Runtime> find_webview2_runtime() {
    if (auto folder = environment_variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"); folder && !folder->empty()) {
        WebView2Runtime runtime{client_dll_under(*folder), true};
        if (is_file(runtime.client_dll)) return runtime;
        return failure("the WebView2 runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER was not found");
    }
    if (auto folder = registered_runtime_folder()) {
        WebView2Runtime runtime{client_dll_under(*folder), false};
        if (is_file(runtime.client_dll)) return runtime;
    }
    return failure("the Microsoft Edge WebView2 Runtime is not installed");
}

Status create_webview2_environment(const WebView2Runtime& runtime, const std::wstring& user_data_folder,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // The runtime's own DLLs beside it are found; the installer's folder is never searched.
    HMODULE client = LoadLibraryExW(runtime.client_dll.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!client) return failure(file_error("Cannot load the WebView2 runtime", runtime.client_dll, last_error_text()));
    auto create = reinterpret_cast<CreateEnvironmentFunction>(
        reinterpret_cast<void*>(GetProcAddress(client, kCreateEnvironmentExport)));
    if (!create) return failure("the WebView2 runtime has no " + std::string(kCreateEnvironmentExport));
    const HRESULT created = create(true, runtime.fixed_version ? kFixedVersionRuntime : kInstalledRuntime,
                                   user_data_folder.c_str(), nullptr, handler);
    if (FAILED(created)) return failure("cannot create the WebView2 environment: " + system_error_text(static_cast<unsigned long>(created)));
    return {};
}

}  // namespace tessaly
