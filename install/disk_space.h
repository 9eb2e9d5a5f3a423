#pragma once
// Whether the target volume can take the install before anything is written.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Refuses when the volume that holds the directory (or its nearest existing
// ancestor) has less free space than `needed`, naming both figures. When the
// system cannot tell the free space, the install goes ahead. The refusal carries
// the code of a full drive.
Status check_disk_space(const std::wstring& dir, std::uint64_t needed);

// A size as people read it: "950 bytes", "12.0 KB", "27.4 MB", "1.2 GB" (units of 1024).
std::string size_text(std::uint64_t bytes);

}  // namespace tessaly
