#pragma once
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Programs\CorvelDemoBox in the user's local application data folder, or in the
// temporary directory when that folder is unknown.
std::wstring default_install_dir();

// The requested install directory, checked and normalised; the default install
// directory when the request is blank.
Result<std::wstring> resolve_install_path(std::wstring_view requested);

}  // namespace tessaly
