/*
 * Checks that estimated_size_kib turns bytes into KiB, rounding up and capping at the 32-bit
 * maximum.
 */
#include "install/uninstaller.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(UninstallEntry, EstimatedSizeIsInKibRoundedUp) {
    // 5 TiB is 5368709120 KiB, which exceeds 32 bits, so 0xFFFFFFFF is expected rather than a
    // wrapped value.
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {
        {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {std::uint64_t(5) << 40, 0xFFFFFFFF},
    };
    for (const auto& [bytes, kib] : cases) EXPECT_EQ(estimated_size_kib(bytes), kib) << bytes;
}

}  // namespace
}  // namespace tessaly
