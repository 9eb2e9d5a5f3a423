/*
 * Saves and loads .lnk shortcuts through COM, and resolves .url files without it. Saving and
 * loading each enter COM for the call, create a link object and pass one HRESULT through a chain
 * of steps, where the first failure skips the rest and becomes the error text. Saving fills the
 * object before writing it to disk; loading reads the file into the object before asking for its
 * fields.
 */
#include "platform/shell_link.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <cstdio>

#include "platform/text.h"

namespace tessaly {
namespace {

using Microsoft::WRL::ComPtr;

// Single-threaded COM for one call; uninitialised again only when this call
// initialised it (a thread of another apartment keeps its own).
class ComScope {
public:
    // S_FALSE, the answer on a thread already in such an apartment, counts as success too and
    // needs its own CoUninitialize.
    ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (initialised_) CoUninitialize();
    }
    // A copy would uninitialise COM twice for one initialisation.
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialised_;
};

// E_ACCESSDENIED gives the system's description followed by " (0x80070005)"; a code without a
// description gives the parenthesised number alone.
std::string com_error_text(HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer through this argument, hence the cast and
    // the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments
    // are passed for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length ? std::wstring(buffer, length) : std::wstring();
    if (buffer) LocalFree(buffer);
    // System messages usually end in a line break, which would separate the description from the
    // code appended to it.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) return std::string("(") + code + ")";
    return to_utf8(message) + " (" + code + ")";
}

Result<ComPtr<IShellLinkW>> create_link_object() {
    ComPtr<IShellLinkW> link;
    const HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link));
    if (FAILED(result)) return tl::unexpected(com_error_text(result));
    return link;
}

HRESULT set_fields(IShellLinkW& link, const ShellLinkFields& fields) {
    HRESULT result = link.SetPath(fields.target.c_str());
    if (SUCCEEDED(result)) result = link.SetWorkingDirectory(fields.working_directory.c_str());
    if (SUCCEEDED(result)) result = link.SetIconLocation(fields.icon_file.c_str(), fields.icon_index);
    return result;
}

}  // namespace

Status save_shell_link(std::wstring_view link_path, const ShellLinkFields& fields) {
    // Declared before the interface pointers, so it is destroyed after them: they must be released
    // while COM is still initialised.
    const ComScope com;
    auto link = create_link_object();
    if (!link) return failure(link.error());
    HRESULT result = set_fields(*link->Get(), fields);
    ComPtr<IPersistFile> file;
    if (SUCCEEDED(result)) result = (*link).As(&file);
    if (SUCCEEDED(result)) result = file->Save(std::wstring(link_path).c_str(), TRUE);
    if (FAILED(result)) return failure(com_error_text(result));
    return {};
}

Result<ShellLinkFields> load_shell_link(std::wstring_view link_path) {
    const ComScope com;
    auto link = create_link_object();
    if (!link) return failure(link.error());
    ComPtr<IPersistFile> file;
    HRESULT result = (*link).As(&file);
    if (SUCCEEDED(result)) result = file->Load(std::wstring(link_path).c_str(), STGM_READ);
    ShellLinkFields fields;
    wchar_t buffer[MAX_PATH * 4] = {};
    // One buffer serves all three strings, so each is copied into its field before the next call
    // overwrites it.
    if (SUCCEEDED(result)) result = (*link)->GetPath(buffer, ARRAYSIZE(buffer), nullptr, 0);
    if (SUCCEEDED(result)) fields.target = buffer;
    if (SUCCEEDED(result)) result = (*link)->GetWorkingDirectory(buffer, ARRAYSIZE(buffer));
    if (SUCCEEDED(result)) fields.working_directory = buffer;
    if (SUCCEEDED(result)) result = (*link)->GetIconLocation(buffer, ARRAYSIZE(buffer), &fields.icon_index);
    if (SUCCEEDED(result)) fields.icon_file = buffer;
    if (FAILED(result)) return failure(com_error_text(result));
    return fields;
}

std::optional<std::wstring> internet_shortcut_file(std::wstring_view shortcut) {
    wchar_t url[2084] = {};  // the longest URL that Windows takes
    // The API needs a NUL-terminated name, which a view does not promise.
    const std::wstring file(shortcut);
    if (GetPrivateProfileStringW(L"InternetShortcut", L"URL", L"", url, ARRAYSIZE(url), file.c_str()) == 0) {
        return std::nullopt;
    }
    wchar_t path[MAX_PATH * 4] = {};
    DWORD size = ARRAYSIZE(path);
    // Fails for anything but a file: URL.
    if (FAILED(PathCreateFromUrlW(url, path, &size, 0))) return std::nullopt;
    return std::wstring(path);
}

}  // namespace tessaly
