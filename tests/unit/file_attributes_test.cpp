/*
 * Checks which reparse tags count as links to another place, with a table that pairs each tag with
 * its expected answer.
 */
#include "platform/file_attributes.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(IsLinkReparseTag, OnlyNameSurrogatesAreLinks) {
    struct Case {
        unsigned long tag;
        bool link;
        const char* what;
    };
    // The expected answers follow bit 0x20000000, which Windows sets in tags that stand for
    // another named entity: 0xA000001D has it, while 0x9000001A and 0x80000021 do not, so those
    // stay ordinary files.
    const Case cases[] = {
        {IO_REPARSE_TAG_MOUNT_POINT, true, "junction or mounted volume"},
        {IO_REPARSE_TAG_SYMLINK, true, "symbolic link"},
        {0xA000001D, true, "WSL symbolic link"},
        {0xA0000027, true, "container (WCI) link"},
        {0x9000001A, false, "OneDrive's cloud file"},
        {0x9000101A, false, "cloud file, another sync engine"},
        {0x9000F01A, false, "cloud file, last of the sixteen"},
        {0x80000021, false, "OneDrive"},
        {0x9000001C, false, "projected file system"},
        {IO_REPARSE_TAG_DEDUP, false, "deduplicated file"},
        {0x8000001B, false, "app execution alias"},
        {0x80000023, false, "Unix socket"},
        {0, false, "no tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_link_reparse_tag(c.tag), c.link);
    }
}

}  // namespace
}  // namespace tessaly
