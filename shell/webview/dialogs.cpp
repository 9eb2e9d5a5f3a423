#include "shell/webview/dialogs.h"

#include <shobjidl.h>
#include <wrl/client.h>

namespace tessaly {
namespace {

using Microsoft::WRL::ComPtr;

constexpr wchar_t kRuntimeDownload[] = L"https://developer.microsoft.com/microsoft-edge/webview2/";

}  // namespace

std::optional<std::wstring> pick_folder(HWND owner, const std::wstring& start_folder) {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
        return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions((options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST) & ~FOS_ALLOWMULTISELECT);
    ComPtr<IShellItem> start;
    if (!start_folder.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(start_folder.c_str(), nullptr, IID_PPV_ARGS(&start)))) {
        dialog->SetFolder(start.Get());
    }
    if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled, or it could not be shown

    ComPtr<IShellItem> chosen;
    if (FAILED(dialog->GetResult(&chosen))) return std::nullopt;
    PWSTR path = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
    std::wstring folder(path);
    CoTaskMemFree(path);
    return folder;
}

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
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tessaly
