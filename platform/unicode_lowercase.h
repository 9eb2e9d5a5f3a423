#pragma once
// Locale-independent full lower-case conversion, the same on every machine.
#include <string>
#include <string_view>

namespace tessaly {

// The default Unicode lower-case conversion: one-to-many mappings included
// (U+0130 becomes "i" U+0307) and capital sigma becoming final sigma at the end
// of a word. No language-specific rules.
std::u32string to_lowercase(std::u32string_view text);

// Replaces each lower-case letter that shares its upper case with another
// lower-case letter by that other one (final sigma by sigma, dotless i by i,
// long s by s): a file system that compares names by their upper case holds
// such names equal, so lower case alone would tell them apart.
void fold_upcase_twins(std::u32string& lowercase_text);

}  // namespace tessaly
