#pragma once
// Turning a requested install directory into a normalised absolute path.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Lexical normalisation of an absolute path: '\' separators only, no empty,
// "." or ".." components, no trailing separator, letter case kept. Fails when
// the path is relative, climbs above its root or is a drive root.
Result<std::wstring> normalize_install_path(std::wstring_view path);

// The requested directory trimmed of white space (the default install
// directory when blank), checked and normalised.
Result<std::wstring> resolve_install_path(std::wstring_view requested);

}  // namespace tessaly
