#include "platform/comparison_key.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/unicode_lowercase.h"

namespace tessaly {
namespace {

bool is_ascii(std::wstring_view text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

// The key of an ASCII path: its lower case, which no other character of
// Unicode shares in its upper case. Most names are ASCII, and the tables'
// searches cost an install over thousands of files some milliseconds.
std::string ascii_key(std::wstring_view path) {
    std::string key;
    key.reserve(path.size());
    for (const wchar_t c : path) {
        if (c == L'/' || c == L'\\') {
            key += '\\';
        } else {
            key += static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
        }
    }
    while (!key.empty() && key.back() == '\\') key.pop_back();
    return key;
}

}  // namespace

std::string comparison_key(std::wstring_view path) {
    if (is_ascii(path)) return ascii_key(path);
    std::u32string text = to_utf32(path);
    for (char32_t& c : text) {
        if (c == U'/') c = U'\\';
    }
    while (!text.empty() && text.back() == U'\\') text.pop_back();
    std::u32string key = to_lowercase(text);
    fold_upcase_twins(key);
    return to_utf8(key);
}

bool same_comparison_key(std::wstring_view a, std::wstring_view b) {
    return comparison_key(a) == comparison_key(b);
}

bool lies_inside(std::wstring_view path, std::wstring_view folder) {
    const std::string folder_key = comparison_key(folder) + '\\';
    return comparison_key(path).starts_with(folder_key);
}

}  // namespace tessaly
