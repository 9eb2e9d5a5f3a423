#pragma once
// File-system questions and operations on Windows paths.
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// True when a regular file (not a directory) exists at the path, following
// links. Every error while asking, and a path the system cannot take (one with a
// NUL character), counts as absent.
bool is_regular_file(std::wstring_view path);

// The path as the system itself resolves it before opening it: made absolute,
// "." and ".." applied, trailing dots and blanks of the last name removed, and,
// when the path exists, short (8.3) names expanded. Nothing when the system
// cannot take the path.
std::optional<std::wstring> system_full_path(std::wstring_view path);

// Clears the read-only attribute of whatever is at the path, keeping every other
// attribute, so that it can be replaced or deleted. Every failure is ignored:
// the operation that follows reports what matters.
void clear_readonly_attribute(std::wstring_view path);

}  // namespace tessaly
