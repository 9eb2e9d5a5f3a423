#include "platform/system_paths.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/grow_buffer.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

const KNOWNFOLDERID& folder_id(KnownFolder folder) {
    switch (folder) {
        case KnownFolder::Profile: return FOLDERID_Profile;
        case KnownFolder::Desktop: return FOLDERID_Desktop;
        case KnownFolder::LocalAppData: return FOLDERID_LocalAppData;
        case KnownFolder::RoamingAppData: break;
    }
    return FOLDERID_RoamingAppData;
}

using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W exists only on newer systems, so it is looked up at run time.
GetTempPathFunction temp_path_function() {
    if (HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll")) {
        if (FARPROC proc = ::GetProcAddress(kernel32, "GetTempPath2W")) {
            return reinterpret_cast<GetTempPathFunction>(reinterpret_cast<void*>(proc));
        }
    }
    return &::GetTempPathW;
}

}  // namespace

std::optional<std::wstring> known_folder_path(KnownFolder folder) {
    // The buffer is freed even when the call fails, as the API asks.
    unique_cotaskmem_string path;
    if (FAILED(::SHGetKnownFolderPath(folder_id(folder), 0, nullptr, path.put())) || !path) {
        return std::nullopt;
    }
    return std::wstring(path.get());
}

std::optional<std::wstring> temp_directory() {
    const GetTempPathFunction get_temp_path = temp_path_function();
    return call_with_growing_buffer([&](wchar_t* buffer, DWORD size) { return get_temp_path(size, buffer); });
}

std::optional<std::wstring> environment_variable(std::wstring_view name) {
    // The system reads the name up to its first NUL, which would ask for another variable.
    if (name.find(L'\0') != std::wstring_view::npos) return std::nullopt;
    const std::wstring terminated_name(name);
    std::wstring buffer(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(terminated_name.c_str(), buffer.data(),
                                                       static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            // An empty value also answers 0, but leaves the error unset.
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);  // too small: `length` includes the terminator
    }
}

}  // namespace tessaly
