#pragma once
// Conversions between the system's UTF-16 and the program's UTF-8 text.
#include <string>
#include <string_view>

namespace tessaly {

// UTF-16 to UTF-8; every unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);

// UTF-8 to UTF-16; every invalid byte sequence becomes U+FFFD.
std::wstring to_utf16(std::string_view text);

// UTF-16 to code points; every unpaired surrogate becomes U+FFFD.
std::u32string to_utf32(std::wstring_view text);

// Code points to UTF-8.
std::string to_utf8(std::u32string_view text);

// The decimal digits of a number, as std::to_wstring writes them. That one
// formats through the C library's wide printf, some 10 KB of each executable.
std::wstring decimal_text(unsigned long long value);

// True for the characters that Unicode marks as white space (property White_Space).
bool is_unicode_whitespace(char32_t c);

// The text without white space at either end.
std::wstring_view trim_whitespace(std::wstring_view text);
std::string_view trim_whitespace(std::string_view text);

}  // namespace tessaly
