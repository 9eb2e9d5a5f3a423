#pragma once
// Removing empty folders (files: delete_file in file_operations.h). Each failure is the system error text.
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Removes an empty folder, or a link or junction to a folder as the link itself.
Status remove_directory(std::wstring_view path);

}  // namespace tessaly
