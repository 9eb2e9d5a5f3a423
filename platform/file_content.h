#pragma once
// Whole files written in one piece.
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Creates the file, or truncates an existing one, and writes the bytes. Fails
// with the system error text.
Status write_file(std::wstring_view path, std::string_view bytes);

}  // namespace tessaly
