#pragma once
// What is at a path: asked of the system, never changed. A failure is the
// system's error text alone; the caller names the question and the path.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

enum class PathKind { Missing, File, Directory };

// What the path itself names (a link is not followed). Missing only when the
// system reports that the file or a folder on the way is not there; any other
// failure to ask (access denied, a link that cannot be resolved, a name the
// system cannot take) is the system error text, since something may be there.
Result<PathKind> path_kind(std::wstring_view path);

// True when a regular file (not a directory) exists at the path, following
// links. Every error while asking, and a path the system cannot take (one with a
// NUL character), counts as absent.
bool is_regular_file(std::wstring_view path);

// Whether the directory holds anything; fails when it cannot be listed.
Result<bool> directory_has_entries(std::wstring_view path);

// The path as the system itself resolves it before opening it: made absolute,
// "." and ".." applied, trailing dots and blanks of the last name removed, and,
// when the path exists, short (8.3) names expanded. Nothing when the system
// cannot take the path.
std::optional<std::wstring> system_full_path(std::wstring_view path);

}  // namespace tessaly
