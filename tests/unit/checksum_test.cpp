#include "archive/checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace {

std::uint32_t crc_of(const std::string& bytes) {
    return tessaly::crc32_update(0, bytes.data(), bytes.size());
}

// Pieces checked apart and joined give the CRC-32 of the whole, whether either
// piece is empty, a byte or long.
TEST(Checksum, PiecesJoinedGiveTheCrcOfTheWhole) {
    std::string bytes(70000, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
    for (const std::size_t split : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(4096),
                                    std::size_t(65535), std::size_t(69999), bytes.size()}) {
        const std::string first = bytes.substr(0, split), second = bytes.substr(split);
        const std::uint32_t joined =
            tessaly::crc32_append(crc_of(first), crc_of(second), static_cast<std::uint32_t>(second.size()));
        EXPECT_EQ(joined, crc_of(bytes)) << "split at " << split;
    }
}

// The join of a piece near the 2 GiB limit, without 2 GiB of data: zlib's own
// arithmetic is the reference.
TEST(Checksum, LongSecondPiecesJoinAsZlibJoinsThem) {
    for (const std::uint32_t size : {0x7fffffffu, 0x40000000u, 0x12345678u}) {
        EXPECT_EQ(tessaly::crc32_append(0xdeadbeef, 0x01234567, size),
                  crc32_combine(0xdeadbeef, 0x01234567, static_cast<z_off_t>(size)))
            << size;
    }
}

}  // namespace
