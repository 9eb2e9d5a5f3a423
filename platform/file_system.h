#pragma once
// File-system questions and operations on Windows paths.
#include <string_view>

namespace tessaly {

// True when a regular file (not a directory) exists at the path, following
// links. Every error while asking, and a path the system cannot take (one with a
// NUL character), counts as absent.
bool is_regular_file(std::wstring_view path);

}  // namespace tessaly
