#pragma once
// Locale-independent full lower-case conversion, the same on every machine.
#include <string>
#include <string_view>

namespace tessaly {

// The default Unicode lower-case conversion: one-to-many mappings included
// (U+0130 becomes "i" U+0307) and capital sigma becoming final sigma at the end
// of a word. No language-specific rules.
std::u32string to_lowercase(std::u32string_view text);

}  // namespace tessaly
