#pragma once
// The texts with which operating-system failures reach the user, each with its code.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// "{system message} (os error {code})", the message without its trailing line
// break and blanks, carrying the code.
Error system_error_text(unsigned long code);

// system_error_text of GetLastError().
Error last_error_text();

// "{context}: {path} ({error})", the one form of every file-operation failure;
// it keeps the code of `error`.
Error file_error(std::string_view context, std::wstring_view path, const Error& error);

}  // namespace tessaly
