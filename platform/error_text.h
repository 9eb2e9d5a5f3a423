#pragma once
// The texts with which operating-system failures reach the user.
#include <string>
#include <string_view>

namespace tessaly {

// "{system message} (os error {code})", the message without its trailing line break and blanks.
std::string system_error_text(unsigned long code);

// system_error_text of GetLastError().
std::string last_error_text();

// "{context}: {path} ({error})", the one form of every file-operation failure.
std::string file_error(std::string_view context, std::wstring_view path, std::string_view error);

}  // namespace tessaly
