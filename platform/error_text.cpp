/*
 * Turns system error codes into Error values with a UTF-8 text that still carry the number, so
 * that the checks on codes work even after file_error has wrapped the text.
 */
#include "platform/error_text.h"

#include <windows.h>

#include "platform/text.h"

namespace tessaly {

Error system_error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence its address in place of a buffer and the LocalFree
    // below. Inserts are ignored because no arguments are passed for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length ? std::wstring(buffer, length) : std::wstring();
    if (buffer) LocalFree(buffer);

    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'\t')) {
        message.pop_back();
    }
    if (message.empty()) message = L"Unknown error";  // the system has no text for this code
    return Error(to_utf8(message) + " (os error " + std::to_string(code) + ")", code);
}

// To be called before any other system call, which could overwrite the code.
Error last_error_text() { return system_error_text(GetLastError()); }

Error file_error(std::string_view context, std::wstring_view path, const Error& error) {
    std::string text(context);
    text += ": ";
    text += to_utf8(path);
    text += " (";
    text += error;
    text += ")";
    return Error(std::move(text), error.code());
}

}  // namespace tessaly
