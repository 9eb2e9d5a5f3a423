#pragma once
// Whether two paths denote the same location on the file system.
#include <string_view>

namespace tessaly {

// Compares the canonical forms of both paths when both exist, else the paths as
// written. Either way component by component and case-sensitively: a redundant
// separator or a "." makes no difference, a different letter case does.
bool same_location(std::wstring_view a, std::wstring_view b);

// True when `path` is `base` or lies below it, compared component by component
// as same_location compares.
bool starts_with_components(std::wstring_view path, std::wstring_view base);

}  // namespace tessaly
