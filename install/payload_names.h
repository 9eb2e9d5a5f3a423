#pragma once
// The archive's entry names as Windows would store them.
#include <cstdint>

#include "install/zip_reader.h"
#include "platform/result.h"

namespace tessaly {

// Refuses, before anything is written, an archive whose files Windows would
// store elsewhere than their names say: a name of a device, one with a
// trailing dot or space or a character Windows does not allow, or two files
// whose names are equal once case is ignored (the second would overwrite the
// first). Entries whose names leave the install directory are not looked at:
// the extraction skips them.
Status check_entry_names(const ZipArchive& archive);

// Opens the payload embedded in the running executable and checks it as the
// extraction does (structure and names), so that the install can refuse a bad
// one before it creates anything. The uncompressed size of its entries, or
// "Invalid embedded payload: " and the fault.
Result<std::uint64_t> check_embedded_payload();

}  // namespace tessaly
