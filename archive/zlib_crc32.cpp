// zlib's inflate names crc32 for its gzip wrapper, which the raw deflate
// streams of a ZIP never use. Given here, libdeflate's CRC-32 (which the
// program carries anyway) answers it, and zlib's own, its tables some 13 KB,
// stays out of the installer. Only the executables link this file: a program
// that uses zlib's other CRC functions (the unit tests) takes zlib's whole.
#include <zlib.h>

#include "archive/checksum.h"

extern "C" uLong ZEXPORT crc32(uLong crc, const Bytef* bytes, uInt size) {
    if (bytes == Z_NULL) return 0;  // zlib's answer without data
    return tessaly::crc32_update(static_cast<std::uint32_t>(crc), reinterpret_cast<const char*>(bytes), size);
}
