#pragma once
// What the running executable carries besides its own code. The installer
// carries the product's payload and the uninstaller; the uninstaller is the same
// program built without either, so it has nothing to install.
#include <string>

#include "platform/result.h"

namespace tessaly {

// Whether this executable carries the product: true for the installer, false
// for the uninstaller that an install places.
bool has_embedded_payload();

// The uninstaller's executable, inflated from the installer's resource: its
// size (8 bytes, little-endian), then the executable as one zlib stream.
Result<std::string> embedded_uninstaller();

// The same from a resource's bytes; what the installer refuses to place.
Result<std::string> inflate_uninstaller(std::string_view packed);

}  // namespace tessaly
