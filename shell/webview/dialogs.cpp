/*
 * Shows the system's folder picker and message boxes and turns their outcomes into plain results.
 * The calls block until the user answers, while messages for the program's windows are still
 * dispatched. The picker is a COM object, so its calling thread must have COM initialised; the
 * message boxes have no such need.
 */
#include "shell/webview/dialogs.h"

#include <shobjidl.h>
#include <wrl/client.h>

#include "platform/error_text.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

using Microsoft::WRL::ComPtr;

constexpr wchar_t kRuntimeDownload[] = L"https://developer.microsoft.com/microsoft-edge/webview2/";

std::string picker_failure(HRESULT result) {
    return "cannot show the folder picker: " + system_error_text(static_cast<unsigned long>(result));
}

}  // namespace

// Cancelling is a successful result holding an empty optional, so callers must tell three outcomes
// apart: a path, no choice and a failure.
Result<std::optional<std::wstring>> pick_folder(HWND owner, const std::wstring& start_folder) {
    ComPtr<IFileOpenDialog> dialog;
    if (const HRESULT created = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_PPV_ARGS(&dialog));
        FAILED(created)) {
        return failure(picker_failure(created));
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Adds to the dialog's default options instead of replacing them. FOS_FORCEFILESYSTEM keeps
    // out virtual folders, which have no path for SIGDN_FILESYSPATH to return below.
    dialog->SetOptions((options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST) & ~FOS_ALLOWMULTISELECT);
    ComPtr<IShellItem> start;
    // A start folder that is empty or cannot be resolved is skipped, and the dialog opens where it
    // would by default.
    if (!start_folder.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(start_folder.c_str(), nullptr, IID_PPV_ARGS(&start)))) {
        dialog->SetFolder(start.Get());
    }
    const HRESULT shown = dialog->Show(owner);
    // Show reports a cancel as a failing HRESULT, so this test must come before the general FAILED
    // check.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::wstring>();
    if (FAILED(shown)) return failure(picker_failure(shown));

    ComPtr<IShellItem> chosen;
    unique_cotaskmem_string path;
    if (const HRESULT got = dialog->GetResult(&chosen); FAILED(got)) return failure(picker_failure(got));
    if (const HRESULT named = chosen->GetDisplayName(SIGDN_FILESYSPATH, path.put()); FAILED(named) || !path) {
        return failure(picker_failure(named));
    }
    return std::optional<std::wstring>(path.get());
}

// A message box that cannot be shown returns 0, which counts as no.
bool ask_yes_no(HWND owner, const std::wstring& title, const std::wstring& question) {
    return MessageBoxW(owner, question.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void show_missing_runtime(const std::wstring& title) {
    const std::wstring text =
        L"\u8FD0\u884C\u672C\u5B89\u88C5\u5668\u9700\u8981 Microsoft Edge WebView2 \u8FD0\u884C\u65F6\u3002"
        L"\u8BF7\u4ECE\u4EE5\u4E0B\u5730\u5740\u4E0B\u8F7D\u5E76\u5B89\u88C5\u540E\u91CD\u8BD5\uFF1A\n" +
        std::wstring(kRuntimeDownload) +
        L"\n\nThis installer needs the Microsoft Edge WebView2 Runtime. "
        L"Download and install it from the address above, then try again.";
    // There is no owner window, so MB_SETFOREGROUND asks for the box to come to the front.
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void show_startup_failure(const std::wstring& title, std::string_view error) {
    const std::wstring text = L"\u5B89\u88C5\u5668\u65E0\u6CD5\u542F\u52A8\uFF1A\n" + to_utf16(error) +
                              L"\n\nThe installer could not start.";
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tessaly
