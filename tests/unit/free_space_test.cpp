#include "platform/free_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly {
namespace {

TEST(FreeSpaceFolders, ClimbToTheRootOfTheDriveOrShareWithItsBackslash) {
    struct Case {
        std::wstring path;
        std::vector<std::wstring> folders;
    };
    const Case cases[] = {
        {L"C:\\Games\\Tessaly", {L"C:\\Games\\Tessaly", L"C:\\Games", L"C:\\"}},
        {L"C:\\Games\\Tessaly\\", {L"C:\\Games\\Tessaly", L"C:\\Games", L"C:\\"}},
        {L"d:/Games/Tessaly", {L"d:\\Games\\Tessaly", L"d:\\Games", L"d:\\"}},
        {L"C:\\", {L"C:\\"}},
        {L"C:", {L"C:\\"}},
        // A network share: never the current drive's root.
        {L"\\\\srv\\share\\Games\\Tessaly", {L"\\\\srv\\share\\Games\\Tessaly", L"\\\\srv\\share\\Games", L"\\\\srv\\share\\"}},
        {L"\\\\srv\\share", {L"\\\\srv\\share\\"}},
        {L"\\\\srv\\share\\", {L"\\\\srv\\share\\"}},
        // Extended-length spellings.
        {L"\\\\?\\C:\\Games\\Tessaly", {L"\\\\?\\C:\\Games\\Tessaly", L"\\\\?\\C:\\Games", L"\\\\?\\C:\\"}},
        {L"\\\\?\\UNC\\srv\\share\\Tessaly", {L"\\\\?\\UNC\\srv\\share\\Tessaly", L"\\\\?\\UNC\\srv\\share\\"}},
        {L"\\\\?\\Volume{1b3c}\\Games", {L"\\\\?\\Volume{1b3c}\\Games", L"\\\\?\\Volume{1b3c}\\"}},
        // A volume mounted in a folder answers for itself: each folder on the way is asked.
        {L"C:\\mnt\\disk2\\Games\\Tessaly",
         {L"C:\\mnt\\disk2\\Games\\Tessaly", L"C:\\mnt\\disk2\\Games", L"C:\\mnt\\disk2", L"C:\\mnt", L"C:\\"}},
        {L"Games\\Tessaly", {}},  // relative: no root to stop at
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        EXPECT_EQ(free_space_folders(c.path), c.folders);
    }
}

TEST(FreeDiskSpace, AnswersForAFolderThatIsNotThereYet) {
    EXPECT_TRUE(free_disk_space(L"C:\\no\\such\\folder\\yet"));
    EXPECT_FALSE(free_disk_space(std::wstring(L"C:\\x\0y", 6)));
}

}  // namespace
}  // namespace tessaly
