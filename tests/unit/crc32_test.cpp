// The folded CRC-32 gives zlib's values for every length around its 16- and
// 64-byte blocks, at any alignment and from any starting value.
#include "install/crc32.h"

#include <zlib.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(Crc32, MatchesZlibAtEveryLengthAlignmentAndStart) {
    std::mt19937 generator(11);
    std::vector<unsigned char> bytes(300 * 1024 + 64);
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(generator());
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 200; ++length) lengths.push_back(length);
    for (std::size_t length : {1000u, 4095u, 4096u, 65537u, 300u * 1024}) lengths.push_back(length);
    for (const std::size_t length : lengths) {
        for (const std::size_t offset : {0u, 1u, 15u}) {
            for (const std::uint32_t start : {0u, 0xFFFFFFFFu, 0x1234ABCDu}) {
                const unsigned char* at = bytes.data() + offset;
                ASSERT_EQ(crc32_update(start, at, length), crc32_z(start, at, length))
                    << "length " << length << ", offset " << offset << ", start " << start;
            }
        }
    }
}

}  // namespace
}  // namespace tessaly
