#include "platform/starter_output.h"

#include <windows.h>

#include <string>

#include "platform/std_streams.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

// A console takes UTF-16 whatever its code page; anything else takes the bytes.
bool write_to_handle(HANDLE handle, std::string_view text) {
    if (GetFileType(handle) == FILE_TYPE_CHAR) {
        const std::wstring wide = to_utf16(text);
        DWORD written = 0;
        if (WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) return true;
    }
    return write_all(handle, text);
}

}  // namespace

bool write_to_starter(std::string_view text) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output && output != INVALID_HANDLE_VALUE && GetFileType(output) != FILE_TYPE_UNKNOWN) {
        return write_to_handle(output, text);
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    unique_file console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    const bool written = console && write_to_handle(console.get(), text);
    FreeConsole();
    return written;
}

void show_text_window(std::wstring_view title, std::wstring_view text) {
    MessageBoxW(nullptr, std::wstring(text).c_str(), std::wstring(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace tessaly
