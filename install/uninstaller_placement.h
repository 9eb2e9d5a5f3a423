#pragma once
// The uninstaller in the install directory: the program without the payload.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Writes the uninstaller's bytes into the directory under the uninstaller's
// name, through a temporary file renamed over an earlier one (read-only too),
// so that a failed write leaves the earlier one whole. Nothing is written when
// the running program is that very file.
Status place_uninstaller(const std::wstring& dir, std::string_view uninstaller);

}  // namespace tessaly
