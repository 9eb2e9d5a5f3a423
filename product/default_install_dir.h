#pragma once
#include <string>
#include <string_view>

namespace tessaly {

// Programs\CorvelDemoBox in the user's local application data folder, or in the
// temporary directory when that folder is unknown.
std::wstring default_install_dir();

}  // namespace tessaly
