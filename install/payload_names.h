#pragma once
// The payload archive checked before anything is written: its structure, and
// its entry names as Windows would store them.
#include <cstdint>
#include <string_view>

#include "archive/payload_archive.h"
#include "platform/result.h"

namespace tessaly {

// Refuses, before anything is written, an archive whose files Windows would
// store elsewhere than their names say: a name of a device, one with a
// trailing dot or space or a character Windows does not allow, or two files
// whose names are equal once case is ignored (the second would overwrite the
// first), and a name that starts with ".corvel-", where the installer keeps
// its own files. Entries whose names leave the install directory are not looked at:
// the extraction skips them.
Status check_entry_names(const PayloadArchive& archive);

// Opens the archive and checks it as the extraction needs it (its structure
// and names), or fails with "Invalid embedded payload: " and the fault. The
// format is told by the first bytes.
Result<PayloadArchive> open_checked_archive(std::string_view bytes);

// Why a program without a payload (the uninstaller) cannot install.
inline constexpr std::string_view kNoPayload = "Invalid embedded payload: the installer carries no payload";

// The payload embedded in the running executable, opened and checked, so that
// the install can refuse a bad one before it creates anything, and then
// extract it as it is. It reads the format the installer is built with.
Result<PayloadArchive> open_embedded_payload();

// The uncompressed size of the archive's entries.
std::uint64_t unpacked_size(const PayloadArchive& archive);

}  // namespace tessaly
