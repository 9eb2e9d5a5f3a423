/*
 * Converts between UTF-16, UTF-8 and code points, going through char32_t one character at a time.
 * Ill-formed UTF-8 or UTF-16 does not fail a call: the decoders put U+FFFD in its place and go on
 * behind it. The wide trim tests single code units, while the narrow one runs the UTF-8 decoder to
 * find where characters begin and end. Both trims return views into the caller's text, which must
 * outlive them.
 */
#include "platform/text.h"

#include <cstdint>

namespace tessaly {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The range of c picks the shortest form. U+20AC takes three bytes: 0xE0 | 0x02, 0x80 | 0x02 and
// 0x80 | 0x2C, so E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void append_utf16(std::wstring& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
    } else {
        // Leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, which gives 0xD800 +
        // 0x3D and 0xDC00 + 0x200, the pair D83D DE00.
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    }
}

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes one UTF-8 sequence at text[i], advancing i. An invalid sequence yields
// U+FFFD and consumes its longest valid start (at least one byte), like the
// "maximal subpart" practice of the Unicode standard.
char32_t decode_utf8(std::string_view text, size_t& i) {
    // Needs i < text.size(). The byte is consumed whatever it is, so a loop over i moves on even
    // through garbage.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;

    int length = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 could only start overlong forms of ASCII, so they end in the last branch with
    // stray continuation bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F;
        // Rules out overlong forms: E0 80 80 would otherwise decode to 0. The bound for F0 does
        // the same for four bytes.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        // F4 90 would already lie above U+10FFFF, the last code point.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return kReplacement;
    }

    for (int n = 1; n < length; ++n) {
        if (i >= text.size()) return kReplacement;
        const auto b = static_cast<unsigned char>(text[i]);
        // The offending byte is not consumed and starts the next sequence: E2 82 41 gives one
        // U+FFFD, then 'A'.
        if (n == 1 ? (b < low || b > high) : !is_continuation(b)) return kReplacement;
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

}  // namespace

std::u32string to_utf32(std::wstring_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (is_high_surrogate(c) && i + 1 < text.size() &&
            is_low_surrogate(static_cast<char16_t>(text[i + 1]))) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Both units are used up
            // here, whereas an unpaired surrogate uses up only itself.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            c = kReplacement;
        }
        out += c;
    }
    return out;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

std::string to_utf8(std::wstring_view text) { return to_utf8(to_utf32(text)); }

std::wstring to_utf16(std::string_view text) {
    std::wstring out;
    // Enough for any input: no UTF-8 sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) append_utf16(out, decode_utf8(text, i));
    return out;
}

std::wstring decimal_text(unsigned long long value) {
    wchar_t digits[20];  // 18446744073709551615, the largest value, has 20
    wchar_t* const end = digits + 20;
    wchar_t* first = end;
    // Writes the lowest digit first, backwards from the end. Testing after the first digit makes 0
    // come out as "0".
    do {
        *--first = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    return std::wstring(first, end);
}

bool is_unicode_whitespace(char32_t c) {
    switch (c) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
        case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::wstring_view trim_whitespace(std::wstring_view text) {
    // Every white-space character lies in the Basic Multilingual Plane.
    auto is_space = [](wchar_t c) { return is_unicode_whitespace(static_cast<char16_t>(c)); };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view trim_whitespace(std::string_view text) {
    // Finds the first and last character that is not white space, decoding as it goes.
    size_t begin = text.size(), end = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        if (!is_unicode_whitespace(decode_utf8(text, i))) {
            // text.size() means "none found yet", as no character can start there.
            if (begin == text.size()) begin = start;
            // i is already past the character, so end takes in all its bytes.
            end = i;
        }
    }
    // Text of nothing but white space leaves end at 0 and gives an empty view.
    return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

}  // namespace tessaly
