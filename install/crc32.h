#pragma once
// The CRC-32 of ZIP entries (zlib's crc32, the same values), with the bulk of
// long pieces folded 64 bytes at a time by the processor's carry-less multiply
// where it has one: checking a 300 MB product then takes a few milliseconds
// instead of a fifth of its inflating.
#include <cstddef>
#include <cstdint>

namespace tessaly {

// Continues `crc` (0 to start) over the bytes, as zlib's crc32() does.
std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* bytes, std::size_t size);

// The CRC-32 of some bytes followed by `next_size` more whose own CRC-32 is
// `next_crc` (below 2 GiB): pieces checked apart, on different threads, joined in order.
std::uint32_t crc32_append(std::uint32_t crc, std::uint32_t next_crc, std::uint32_t next_size);

}  // namespace tessaly
