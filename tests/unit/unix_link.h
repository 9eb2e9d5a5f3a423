#pragma once
// Links as Wine offers them: a Unix symbolic link inside the prefix is what
// Windows code sees as a junction (mklink and CreateSymbolicLinkW make none).
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/text.h"

namespace tessaly::fixtures {

// Wine starts a Unix program as it would a Windows one, from its path on Z:; it
// cannot wait for it to end, so callers await its effect instead.
inline void run_unix(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    const std::wstring windows_path = L"Z:" + program;
    std::wstring command_line = make_command_line(windows_path, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(windows_path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
}

// The Unix path of a Windows path under Wine; nothing elsewhere.
inline std::optional<std::wstring> unix_file_name(const std::wstring& path) {
    using Convert = char*(CDECL*)(const wchar_t*);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!convert) return std::nullopt;
    char* name = convert(path.c_str());
    if (!name) return std::nullopt;
    std::wstring text = to_utf16(name);
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// Polls a few seconds until `done` holds; false when it never does.
template <class Done>
bool wait_until(Done done) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (done()) return true;
        Sleep(50);
    }
    return false;
}

// A link to `relative_target` (relative to the link's own folder, '/' separators),
// removed again as a link by the destructor: Windows code cannot remove it under
// Wine, and a tree walk that followed it would reach the target. Declare it after
// the folder that holds it, so that it goes first.
class UnixLink {
public:
    UnixLink(const std::wstring& link, const std::string& relative_target) : link_(link) {
        unix_link_ = unix_file_name(link);
        if (!unix_link_) return;
        run_unix(L"/bin/ln", {L"-s", to_utf16(relative_target), *unix_link_});
        made_ = appears(link, true);
    }
    ~UnixLink() {
        // rm without -r removes the link itself and never what it leads to.
        if (unix_link_) run_unix(L"/bin/rm", {L"-f", *unix_link_});
        if (made_) appears(link_, false);
    }
    UnixLink(const UnixLink&) = delete;
    UnixLink& operator=(const UnixLink&) = delete;

    // False when the link could not be made, as outside Wine.
    bool made() const { return made_; }

private:
    // Something is there, even a link that cannot be resolved (a loop), once
    // the system no longer answers "not found".
    static bool appears(const std::wstring& path, bool present) {
        return wait_until([&] {
            const bool there = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
                               (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND);
            return there == present;
        });
    }

    std::wstring link_;
    std::optional<std::wstring> unix_link_;
    bool made_ = false;
};

}  // namespace tessaly::fixtures
