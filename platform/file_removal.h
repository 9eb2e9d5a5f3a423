#pragma once
// Deleting single files and empty folders. Each failure is the system error text.
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Deletes a file, or a link to a file as the link itself.
Status delete_file(std::wstring_view path);

// Removes an empty folder, or a link or junction to a folder as the link itself.
Status remove_directory(std::wstring_view path);

}  // namespace tessaly
