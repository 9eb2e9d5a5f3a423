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

// The uninstaller's executable, unpacked from the installer's resource. The
// resource holds, little-endian: the executable's size (8 bytes), its CRC-32
// (4 bytes), then the executable as one raw deflate stream, inflated by the
// same libdeflate that inflates the payload (tools/pack_uninstaller.py).
Result<std::string> embedded_uninstaller();

// The same from a resource's bytes; what the installer refuses to place.
Result<std::string> unpack_uninstaller(std::string_view packed);

}  // namespace tessaly
