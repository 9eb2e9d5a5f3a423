/*
 * Reduces a path to a UTF-8 key, so that spellings differing only in letter case, slash direction
 * or trailing separators compare equal. The text is decoded to code points for lowercasing, since
 * a surrogate half has no case of its own, then encoded again for the conversion to UTF-8. Only
 * text is compared: "." and ".." components stay as written.
 */
#include "paths/comparison_key.h"

#include "paths/unicode_lowercase.h"
#include "platform/text.h"

namespace tessaly {
namespace {

// Code points of UTF-16 text; every unpaired surrogate becomes U+FFFD.
std::u32string decode_utf16(std::wstring_view text) {
    auto is_high = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    auto is_low = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<char16_t>(text[i]);
        if (is_high(c) && i + 1 < text.size() && is_low(static_cast<char16_t>(text[i + 1]))) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; ++i consumes the low
            // half.
            out += 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[++i]) - 0xDC00);
        } else {
            out += (is_high(c) || is_low(c)) ? char32_t{0xFFFD} : char32_t{c};
        }
    }
    return out;
}

std::wstring encode_utf16(std::u32string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x10000) {
            out += static_cast<wchar_t>(c);
        } else {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

}  // namespace

std::string comparison_key(std::wstring_view path) {
    std::u32string text = decode_utf16(path);
    for (char32_t& c : text) {
        if (c == U'/') c = U'\\';
    }
    while (!text.empty() && text.back() == U'\\') text.pop_back();
    return to_utf8(encode_utf16(to_lowercase(text)));
}

bool same_comparison_key(std::wstring_view a, std::wstring_view b) {
    return comparison_key(a) == comparison_key(b);
}

}  // namespace tessaly
