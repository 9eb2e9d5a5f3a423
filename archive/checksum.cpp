/*
 * Takes CRC-32s with libdeflate and joins them with zlib, which works because both compute the
 * same CRC-32.
 */
#include "archive/checksum.h"

#include <libdeflate.h>
#include <zlib.h>

namespace tessaly {

std::uint32_t crc32_update(std::uint32_t crc, const char* bytes, std::size_t size) {
    return libdeflate_crc32(crc, bytes, size);
}

std::uint32_t crc32_append(std::uint32_t crc, std::uint32_t next_crc, std::uint32_t next_size) {
    // z_off_t can be a signed 32-bit type, hence the 2 GiB limit.
    return static_cast<std::uint32_t>(crc32_combine(crc, next_crc, static_cast<z_off_t>(next_size)));
}

Status check_checksum(std::uint32_t recorded, std::uint32_t computed) {
    if (computed != recorded) return failure("Invalid checksum");
    return {};
}

}  // namespace tessaly
