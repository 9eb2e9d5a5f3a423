#include "install/staged_upgrade.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "install/file_swap.h"
#include "install/folder_tree.h"
#include "install/payload_tree.h"
#include "platform/text.h"
#include "temp_dir.h"
#include "unix_link.h"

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

// A folder that went to the backup whole was not looked at file by file: a link
// in it (under Wine, one that looks like the file it leads to) is never moved
// back, since moving it would move what it leads to.
TEST(RecoverInterruptedUpgrade, NeverMovesWhatALinkInTheBackupLeadsTo) {
    const fixtures::TempDir outside;
    write_files(outside, {{L"precious.txt", "theirs"}});
    const fixtures::TempDir dir;
    write_files(dir, {{L".corvel-install", "m"}, {L"data\\a.pak", "B"}, {L".corvel-backup\\data\\b.pak", "A"}});
    const std::wstring link = dir / L".corvel-backup\\data\\a.pak";
    const fixtures::UnixLink linked(link, "../../../" + fs::path(outside.path()).filename().string() + "/precious.txt");
    if (!linked.made()) GTEST_SKIP() << "no Unix links outside Wine";

    const Status recovered = recover_interrupted_upgrade(dir.path());
    ASSERT_FALSE(recovered);
    EXPECT_EQ(recovered.error(), "Cannot restore file: " + to_utf8(dir / L"data\\a.pak") +
                                     " (a link to another location is in the way, and nothing is changed through a link)");
    EXPECT_EQ(files_below(outside.path()), (Files{{L"precious.txt", "theirs"}}));
}

// The staged tree known from the payload's names is the one the extraction wrote:
// the same entries in the same shape as a listing of the folder gives them.
TEST(PayloadTree, IsTheTreeTheExtractionWrites) {
    const std::vector<std::string> names = {
        "Tessaly.exe", "data/b.pak", "Data/a.pak", "data-x/c.txt", "maps/", "maps/deep/one.map",
        "./docs/../docs/readme.txt", "../outside.txt", "data/sub/",
    };
    const std::vector<std::pair<std::wstring, bool>> expected = {
        {L"data", true},         {L"data\\a.pak", false}, {L"data\\b.pak", false},        {L"data\\sub", true},
        {L"data-x", true},       {L"data-x\\c.txt", false}, {L"docs", true},                {L"docs\\readme.txt", false},
        {L"maps", true},         {L"maps\\deep", true},    {L"maps\\deep\\one.map", false}, {L"Tessaly.exe", false},
    };
    std::vector<std::pair<std::wstring, bool>> tree;
    for (const TreeEntry& entry : payload_tree(names)) tree.emplace_back(entry.relative, entry.folder);
    EXPECT_EQ(tree, expected);
}

// A swap moves a staged folder whole where it can. Whatever it moves, a file of
// the player's beside the earlier files stays, every earlier file the payload
// replaces ends up in the backup, and rolling back gives the earlier tree back.
TEST(FileSwap, MovesFoldersWholeOnlyWhereNothingOfThePlayersIsInThem) {
    struct Case {
        const char* name;
        Files earlier;
        Files staged;
        Files swapped;  // the install folder after the swap
        std::size_t moves;  // a folder moved whole is one move, or two with the earlier one
        // After rolling back, when not the earlier tree itself: a file put back
        // over a name that differed in case only comes back under the payload's name.
        std::optional<Files> rolled_back = std::nullopt;
    };
    const Case cases[] = {
        {"a new folder",
         {{L"Tessaly.exe", "A"}},
         {{L"Tessaly.exe", "B"}, {L"maps\\deep\\one.map", "B"}},
         {{L"Tessaly.exe", "B"}, {L"maps\\deep\\one.map", "B"}},
         3},
        {"an earlier folder with fewer files",
         {{L"data\\a.pak", "A"}, {L"data\\sub\\b.pak", "A"}},
         {{L"data\\a.pak", "B"}, {L"data\\sub\\b.pak", "B"}, {L"data\\sub\\c.pak", "B"}},
         {{L"data\\a.pak", "B"}, {L"data\\sub\\b.pak", "B"}, {L"data\\sub\\c.pak", "B"}},
         2},
        // The earlier folder keeps its name; its file takes the payload's.
        {"names that differ in case only",
         {{L"DATA\\A.PAK", "A"}},
         {{L"data\\a.pak", "B"}},
         {{L"DATA\\a.pak", "B"}},
         2,
         Files{{L"DATA\\a.pak", "A"}}},
        {"a player's file beside the earlier ones",
         {{L"data\\a.pak", "A"}, {L"data\\saves\\slot1.sav", "mine"}, {L"data\\sub\\b.pak", "A"}},
         {{L"data\\a.pak", "B"}, {L"data\\sub\\b.pak", "B"}},
         {{L"data\\a.pak", "B"}, {L"data\\saves\\slot1.sav", "mine"}, {L"data\\sub\\b.pak", "B"}},
         4},
        {"an earlier file the payload no longer has",
         {{L"data\\a.pak", "A"}, {L"data\\old.pak", "A"}},
         {{L"data\\a.pak", "B"}},
         {{L"data\\a.pak", "B"}, {L"data\\old.pak", "A"}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool roll_back : {false, true}) {
            const fixtures::TempDir install;
            const fixtures::TempDir staging;
            const fixtures::TempDir backup;
            write_files(install, c.earlier);
            write_files(staging, c.staged);
            const auto staged = entries_below(staging.path());
            ASSERT_TRUE(staged) << staged.error();

            FileSwap swap(install.path(), staging.path(), backup.path());
            const Status swapped = swap.swap_in(*staged);
            ASSERT_TRUE(swapped) << swapped.error();
            EXPECT_EQ(swap.moves(), c.moves);
            if (roll_back) {
                ASSERT_TRUE(swap.roll_back());
                EXPECT_EQ(files_below(install.path()), c.rolled_back.value_or(c.earlier));
                EXPECT_EQ(files_below(staging.path()), c.staged);
            } else {
                EXPECT_EQ(files_below(install.path()), c.swapped);
                for (const auto& [name, content] : files_below(backup.path())) {
                    EXPECT_EQ(content, "A") << "only earlier files in the backup";
                }
                EXPECT_EQ(files_below(staging.path()), Files{});
            }
        }
    }
}

// Removing a finished swap's folders first brings back what arrived in an earlier
// folder while the swap looked at it; when that cannot be done, the replaced
// folder stays whole rather than take the player's file with it.
TEST(WorkFolderRemoval, BringsBackWhatThePayloadDoesNotNameBeforeRemoving) {
    struct Case {
        const char* name;
        Files install;
        Files expected;  // the install folder afterwards, the obsolete folder being gone
        bool obsolete_stays;
    };
    const Case cases[] = {
        {"nothing arrived", {{L"data\\a.pak", "B"}}, {{L"data\\a.pak", "B"}}, false},
        {"the player's file and folder arrived",
         {{L"data\\a.pak", "B"}},
         {{L"data\\a.pak", "B"}, {L"data\\late.sav", "mine"}, {L"data\\saves\\slot1.sav", "mine"}},
         false},
        {"its name is taken again",
         {{L"data\\a.pak", "B"}, {L"data\\late.sav", "newer"}},
         {{L"data\\a.pak", "B"}, {L"data\\late.sav", "newer"}, {L"data\\saves\\slot1.sav", "mine"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::TempDir install;
        write_files(install, c.install);
        Files obsolete = {{L".corvel-obsolete\\data\\a.pak", "A"}};
        if (std::string(c.name) != "nothing arrived") {
            obsolete[L".corvel-obsolete\\data\\late.sav"] = "mine";
            obsolete[L".corvel-obsolete\\data\\saves\\slot1.sav"] = "mine";
        }
        write_files(install, obsolete);
        const std::wstring obsolete_folder = install / L".corvel-obsolete";
        WorkFolderRemoval removal{.folders = {obsolete_folder},
                                  .install_dir = install.path(),
                                  .obsolete = obsolete_folder,
                                  .replaced_folders = {L"data"},
                                  .payload_keys = {"data", "data\\a.pak"}};
        removal.run();
        Files left = files_below(install.path());
        std::erase_if(left, [](const auto& file) { return file.first.starts_with(L".corvel-obsolete"); });
        EXPECT_EQ(left, c.expected);
        EXPECT_EQ(fs::exists(obsolete_folder), c.obsolete_stays);
    }
}

}  // namespace
}  // namespace tessaly
