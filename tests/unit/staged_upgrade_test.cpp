#include "install/staged_upgrade.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::wstring, std::string>;  // relative name to content

void write_files(const fixtures::TempDir& dir, const Files& files) {
    for (const auto& [relative, content] : files) {
        const fs::path file = fs::path(dir.path()) / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
}

Files files_below(const fs::path& root) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ostringstream content;
        content << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        files[entry.path().lexically_relative(root).wstring()] = content.str();
    }
    return files;
}

// What a killed upgrade left, and what the next install finds once it has
// cleared it: the earlier files wherever a backup holds them, and nothing of
// the working folders.
TEST(RecoverInterruptedUpgrade, PutsBackAnUnfinishedSwapAndClearsTheWorkingFolders) {
    struct Case {
        const char* name;
        Files left;
        Files expected;
    };
    const Case cases[] = {
        {"killed during the extraction",
         {{L"Tessaly.exe", "A"}, {L".corvel-install", "m"}, {L".corvel-staging\\Tessaly.exe", "B, half"}},
         {{L"Tessaly.exe", "A"}, {L".corvel-install", "m"}}},
        // One file replaced, one moved aside but not yet replaced, one new file in place.
        {"killed during the swap",
         {{L"Tessaly.exe", "B"},
          {L"added.txt", "B"},
          {L".corvel-install", "m"},
          {L".corvel-backup\\Tessaly.exe", "A"},
          {L".corvel-backup\\data\\deep\\a.txt", "A"},
          {L".corvel-staging\\data\\deep\\a.txt", "B"}},
         {{L"Tessaly.exe", "A"}, {L"added.txt", "B"}, {L".corvel-install", "m"}, {L"data\\deep\\a.txt", "A"}}},
        // The backup folder had been renamed: the swap was done, and its backup is not put back.
        {"killed after the swap",
         {{L"Tessaly.exe", "B"}, {L".corvel-install", "m"}, {L".corvel-obsolete\\Tessaly.exe", "A"}},
         {{L"Tessaly.exe", "B"}, {L".corvel-install", "m"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::TempDir dir;
        write_files(dir, c.left);
        ASSERT_TRUE(recover_interrupted_upgrade(dir.path()));
        EXPECT_EQ(files_below(dir.path()), c.expected);
        for (const wchar_t* folder : {L".corvel-staging", L".corvel-backup", L".corvel-obsolete"}) {
            EXPECT_FALSE(fs::exists(fs::path(dir.path()) / folder));
        }
    }
}

}  // namespace
}  // namespace tessaly
