#pragma once
// Ending the product's running processes before its files are replaced or removed.
#include <string_view>

namespace tessaly {

// Ends this user's processes of the product, of this and earlier builds, whose
// executable lies inside the install directory: a program of the same name
// elsewhere is never touched. Each is first asked to close its windows. Never
// fails: a name that matches nothing is fine.
void stop_product_processes(std::wstring_view install_dir);

}  // namespace tessaly
