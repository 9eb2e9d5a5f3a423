#pragma once
// What the install directory holds at the names the payload and the record
// know: each file's size and last-write time from its folder's listing (one
// listing a folder, not one call a file), and its content's CRC-32 read back.
// Nothing is looked at through a link: a folder that is a link lists nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/result.h"

namespace tessaly {

struct FoundFile {
    std::uint64_t size = 0;
    std::uint64_t last_write = 0;  // FILETIME ticks, UTC
};

// Comparison keys of relative names to the files found there.
using FoundFiles = std::unordered_map<std::string, FoundFile>;

// The regular files (no folders, no links) at the relative names below the
// install directory. A name with nothing there, or something else, is left out.
FoundFiles find_files(const std::wstring& install_dir, const std::vector<std::wstring>& relatives);

// The CRC-32 of each file's content, read on two threads; nothing for a file
// that cannot be read as itself (missing, a link, held).
std::vector<std::optional<std::uint32_t>> content_crcs(const std::vector<std::wstring>& paths);

}  // namespace tessaly
