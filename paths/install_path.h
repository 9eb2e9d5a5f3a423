#pragma once
// Turning a requested install directory into a normalised absolute path.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Refuses the spellings under which the system would open another folder than
// the text names: a NUL, a device or namespace prefix (\\.\, \\?\ other than a
// drive or UNC, \??\), or a ':' after the drive (a stream of the folder).
Status check_path_spelling(std::wstring_view path);

// Lexical normalisation of an absolute path: '\' separators only, no empty,
// "." or ".." components, no trailing separator, letter case kept. Fails when
// the spelling is refused, the path is relative, climbs above its root or is a drive root.
Result<std::wstring> normalize_install_path(std::wstring_view path);

// The requested directory trimmed of white space (default_dir when blank),
// checked and normalised.
Result<std::wstring> resolve_install_path(std::wstring_view requested, std::wstring_view default_dir);

}  // namespace tessaly
