/*
 * Locates the client DLL of a WebView2 runtime and calls its export to create an environment. The
 * probe gathers the environment variable, the executable's folder and the registry readers; the
 * search turns these into candidate folders and accepts the first whose client DLL exists. The
 * resulting record then drives the load, where its fixed-version flag selects the runtime kind
 * passed to the export. Failures come back as text in the result.
 */
#include "shell/webview/webview2_loader.h"

#include "platform/error_text.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system_paths.h"

#include <optional>
#include <vector>

namespace tessaly {
namespace {

constexpr wchar_t kClientDllUnderRuntime[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
// The registration of the Evergreen WebView2 runtime: the client state's value
// "EBWebView" is the folder of the installed version; the client's values
// "location" and "pv" are the application folder and the version within it.
constexpr wchar_t kRuntimeClientState[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kRuntimeClient[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr char kCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";

// The runtime kinds that the client DLL's export tells apart.
constexpr int kInstalledRuntime = 0;
constexpr int kFixedVersionRuntime = 1;

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// A directory of that name does not count. The failure value must be ruled out first, because it
// has the directory bit set too.
bool is_existing_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Lets callers append a part that begins with a backslash without doubling it: "C:\rt\\" becomes
// "C:\rt".
std::wstring without_trailing_separators(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

std::wstring client_dll_under(const std::wstring& folder) {
    return without_trailing_separators(folder) + kClientDllUnderRuntime;
}

// "C:\x", "\\server\x" and "\x" stand on their own; anything else is relative.
bool is_relative(std::wstring_view folder) {
    const bool drive = folder.size() >= 2 && folder[1] == L':';
    const bool rooted = !folder.empty() && (folder[0] == L'\\' || folder[0] == L'/');
    return !drive && !rooted;
}

// An empty registry value counts as a missing one; otherwise it would yield a candidate path that
// starts at the root of the current drive.
std::optional<std::wstring> non_empty(std::optional<std::wstring> value) {
    return value && !value->empty() ? value : std::nullopt;
}

// The folders that one registry view names for the installed runtime, most specific first.
std::vector<std::wstring> registered_folders(const RuntimeProbe::ReadValue& read) {
    std::vector<std::wstring> folders;
    // A probe may leave a registry reader unset, which then contributes no folders; calling an
    // empty std::function would throw.
    if (!read) return folders;
    if (auto folder = non_empty(read(kRuntimeClientState, L"EBWebView"))) folders.push_back(*folder);
    auto location = non_empty(read(kRuntimeClient, L"location"));
    auto version = non_empty(read(kRuntimeClient, L"pv"));
    // Both values are needed to name the folder: "C:\App\" and "1.2" give "C:\App\1.2".
    if (location && version) folders.push_back(without_trailing_separators(*location) + L"\\" + *version);
    return folders;
}

}  // namespace

RuntimeProbe system_runtime_probe() {
    RuntimeProbe probe;
    probe.browser_folder_variable = environment_variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    // The cut drops the last separator as well: "C:\setup\a.exe" gives "C:\setup".
    if (auto exe = running_executable_path()) probe.executable_folder = exe->substr(0, exe->find_last_of(L"\\/"));
    probe.read_machine = [](std::wstring_view key, std::wstring_view name) {
        return read_machine_string_value_32(key, name);
    };
    probe.read_user = [](std::wstring_view key, std::wstring_view name) { return read_user_string_value(key, name); };
    probe.is_file = &is_existing_file;
    return probe;
}

Result<WebView2Runtime> find_webview2_runtime(const RuntimeProbe& probe) {
    // A non-empty variable settles the search: if its folder lacks the DLL, the result is a
    // failure and the registry is not consulted. An empty variable counts as unset.
    if (const auto& named = probe.browser_folder_variable; named && !named->empty()) {
        std::wstring folder = without_trailing_separators(*named);
        // With the executable in "C:\setup", the value "rt\" becomes "C:\setup\rt". The load below
        // needs this, since its search flag for the DLL's own folder requires a full path.
        if (is_relative(folder)) folder = without_trailing_separators(probe.executable_folder) + L"\\" + folder;
        WebView2Runtime runtime{client_dll_under(folder), true, folder};
        if (probe.is_file(runtime.client_dll)) return runtime;
        return failure("the WebView2 runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER was not found");
    }
    for (const auto* read : {&probe.read_machine, &probe.read_user}) {
        for (const auto& folder : registered_folders(*read)) {
            if (auto dll = client_dll_under(folder); probe.is_file(dll)) return WebView2Runtime{dll, false, {}};
        }
    }
    return failure("the Microsoft Edge WebView2 Runtime is not installed");
}

Status create_webview2_environment(const WebView2Runtime& runtime, const std::wstring& user_data_folder,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // The runtime's own DLLs beside it are found; the installer's folder is never searched.
    HMODULE client = LoadLibraryExW(runtime.client_dll.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!client) return failure(file_error("Cannot load the WebView2 runtime", runtime.client_dll, last_error_text()));
    // GetProcAddress gives an untyped address, so nothing checks the declared signature against
    // the export; the two must agree in parameters and calling convention.
    auto create = reinterpret_cast<CreateEnvironmentFunction>(
        reinterpret_cast<void*>(GetProcAddress(client, kCreateEnvironmentExport)));
    if (!create) return failure("the WebView2 runtime has no " + std::string(kCreateEnvironmentExport));
    // Success here means only that the request was accepted; the handler still has to check the
    // result it is given.
    const HRESULT created = create(true, runtime.fixed_version ? kFixedVersionRuntime : kInstalledRuntime,
                                   user_data_folder.c_str(), nullptr, handler);
    if (FAILED(created)) return failure("cannot create the WebView2 environment: " + system_error_text(static_cast<unsigned long>(created)));
    return {};
}

}  // namespace tessaly
