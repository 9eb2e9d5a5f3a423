#include "platform/comparison_key.h"

#include "platform/text.h"
#include "platform/unicode_lowercase.h"

namespace tessaly {

std::string comparison_key(std::wstring_view path) {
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
