#pragma once
// Textual comparison of Windows paths: separators unified, trailing separators
// removed, full Unicode lower case, and letters that share their upper case
// (final and medial sigma) made one. Resolves no links, short names, drive
// mappings or verbatim prefixes: \\?\C:\X and C:\X are different keys.
#include <string>
#include <string_view>

namespace tessaly {

// UTF-8 key of a path; invalid UTF-16 becomes U+FFFD.
std::string comparison_key(std::wstring_view path);

bool same_comparison_key(std::wstring_view a, std::wstring_view b);

// Whether `path` names something inside `folder` (at any depth, not the folder
// itself), by the same textual comparison.
bool lies_inside(std::wstring_view path, std::wstring_view folder);

}  // namespace tessaly
