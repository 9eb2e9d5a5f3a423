#pragma once
// The CRC-32 of ZIP entries: libdeflate's, which folds long pieces by
// carry-less multiplication where the processor has it, and zlib's join of the
// CRC-32s of pieces checked apart, on different threads.
#include <cstddef>
#include <cstdint>

#include "platform/result.h"

namespace tessaly {

// Continues `crc` (0 to start) over the bytes, as zlib's crc32() does.
std::uint32_t crc32_update(std::uint32_t crc, const char* bytes, std::size_t size);

// The CRC-32 of some bytes followed by `next_size` more whose own CRC-32 is
// `next_crc` (below 2 GiB): pieces checked apart, joined in order.
std::uint32_t crc32_append(std::uint32_t crc, std::uint32_t next_crc, std::uint32_t next_size);

// Fails with "Invalid checksum" unless the CRC-32 of an entry's bytes is the one it records.
Status check_checksum(std::uint32_t recorded, std::uint32_t computed);

}  // namespace tessaly
