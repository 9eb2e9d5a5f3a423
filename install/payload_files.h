#pragma once
// The payload's files as the install decides on them: each file's name, size
// and CRC-32, whatever format the payload is in. The install record, the choice
// of what an upgrade writes, and a repair all work from this list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/payload_archive.h"

namespace tessaly {

struct PayloadFile {
    std::size_t index = 0;  // the entry's position in the payload, for extracting it
    std::wstring relative;  // below the install directory, names joined by '\'
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
};

// The file entries that land in the install directory, in payload order;
// folder entries and names that lead outside are left out, as the extraction
// leaves them.
std::vector<PayloadFile> payload_files(const PayloadArchive& archive);

}  // namespace tessaly
