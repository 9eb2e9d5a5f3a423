#include "archive/checksum.h"

#include <libdeflate.h>

namespace tessaly {
namespace {

// The CRC-32 polynomial, bits reversed as the checksum uses them.
constexpr std::uint32_t kPolynomial = 0xedb88320;
// x^0 and x^1 in that bit order.
constexpr std::uint32_t kOne = 1u << 31;
constexpr std::uint32_t kX = 1u << 30;

// a times b modulo the polynomial.
std::uint32_t multiply(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = kOne; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x^(8 * bytes) modulo the polynomial: what `bytes` zero bytes do to a CRC.
std::uint32_t shift_for(std::uint32_t bytes) {
    std::uint32_t square = kX;
    for (int i = 0; i < 3; ++i) square = multiply(square, square);  // x^8
    std::uint32_t result = kOne;
    for (; bytes != 0; bytes >>= 1) {
        if (bytes & 1) result = multiply(square, result);
        square = multiply(square, square);
    }
    return result;
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const char* bytes, std::size_t size) {
    return libdeflate_crc32(crc, bytes, size);
}

// zlib's crc32_combine, the arithmetic alone: the first CRC moved past the
// second piece's length, then the second one added. zlib's own would bring its
// tables, some 13 KB that libdeflate's CRC-32 already carries.
std::uint32_t crc32_append(std::uint32_t crc, std::uint32_t next_crc, std::uint32_t next_size) {
    return multiply(shift_for(next_size), crc) ^ next_crc;
}

Status check_checksum(std::uint32_t recorded, std::uint32_t computed) {
    if (computed != recorded) return failure("Invalid checksum");
    return {};
}

}  // namespace tessaly
