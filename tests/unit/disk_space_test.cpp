/*
 * Checks that an install larger than the drive holds is refused with both figures in the message,
 * and that byte counts come out in readable units.
 */
#include "install/disk_space.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

TEST(DiskSpace, RefusesMoreThanTheVolumeHoldsNamingBothFigures) {
    const fixtures::TempDir dir;
    EXPECT_TRUE(check_disk_space(dir / L"not\\yet\\Box", 1));  // asked of the nearest folder that exists

    // 5 << 50 bytes is 5 * 1024 TB, far more than a test drive holds, and reads as 5120.0 TB.
    const Status refused = check_disk_space(dir / L"Box", std::uint64_t(5) << 50);
    ASSERT_FALSE(refused);
    // The free space differs between machines, so the text is compared up to that figure and after
    // it.
    const std::string start =
        "Not enough disk space to install into " + to_utf8(dir / L"Box") + ": the install needs 5120.0 TB, and the drive has ";
    EXPECT_TRUE(refused.error().starts_with(start)) << refused.error();
    EXPECT_TRUE(refused.error().ends_with(" free.")) << refused.error();
}

TEST(DiskSpace, SizesReadAsPeopleReadThem) {
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {28'731'392, "27.4 MB"},
        {std::uint64_t(3) << 30, "3.0 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text) << bytes;
}

}  // namespace
}  // namespace tessaly
