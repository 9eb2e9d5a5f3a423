#include "install/staged_upgrade.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "install/file_swap.h"
#include "install/folder_tree.h"
#include "install/payload_tree.h"
#include "platform/comparison_key.h"
#include "platform/text.h"
#include "platform/unique_handle.h"
#include "temp_dir.h"
#include "test_archive.h"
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

// The keys of every entry of a payload tree, folders included.
PayloadKeys payload_keys_of(const std::vector<TreeEntry>& tree) {
    PayloadKeys keys;
    for (const TreeEntry& entry : tree) keys.insert(comparison_key(entry.relative));
    return keys;
}

// The payload that the recovery cases install: what it names is the product's,
// anything else in a working folder is the player's.
PayloadKeys payload_keys() {
    return payload_keys_of(payload_tree({"Tessaly.exe", "added.txt", "data/deep/a.txt"}));
}

// What a killed upgrade left, and what the next install finds once it has
// cleared it: the earlier files wherever a backup holds them, a player's file
// found in a working folder back in its place (or in the kept-files folder when
// its place is taken, never over what is there), and nothing of the working folders.
TEST(RecoverInterruptedUpgrade, PutsBackAnUnfinishedSwapKeepsThePlayersFilesAndClearsTheWorkingFolders) {
    const std::wstring kept_folder(kKeptFilesFolderName);
    struct Case {
        const char* name;
        Files left;
        Files expected;
        std::vector<std::wstring> returned = {};
        std::vector<std::wstring> set_aside = {};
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
        {"a player's save kept in the obsolete folder",
         {{L"Tessaly.exe", "B"}, {L".corvel-obsolete\\data\\my-save.sav", "save"}, {L".corvel-obsolete\\data\\deep\\a.txt", "A"}},
         {{L"Tessaly.exe", "B"}, {L"data\\my-save.sav", "save"}},
         {L"data\\my-save.sav"}},
        {"a player's file in an unfinished swap's backup goes back, never over anything",
         {{L"Tessaly.exe", "B"}, {L"my.sav", "newer"}, {L".corvel-backup\\Tessaly.exe", "A"},
          {L".corvel-backup\\my.sav", "older"}, {L".corvel-backup\\other.sav", "other"}},
         {{L"Tessaly.exe", "A"}, {L"my.sav", "newer"}, {kept_folder + L"\\my.sav", "older"}, {L"other.sav", "other"}},
         {L"other.sav"},
         {L"my.sav"}},
        {"a player's folder in the staging folder goes back whole",
         {{L"Tessaly.exe", "B"}, {L".corvel-staging\\mods\\one.txt", "1"}, {L".corvel-staging\\mods\\two.txt", "2"}},
         {{L"Tessaly.exe", "B"}, {L"mods\\one.txt", "1"}, {L"mods\\two.txt", "2"}},
         {L"mods"}},
        {"a player's file whose place is taken",
         {{L"notes.txt", "newer"}, {L".corvel-obsolete\\notes.txt", "older"}, {L".corvel-obsolete-2\\extra.txt", "x"}},
         {{L"notes.txt", "newer"}, {kept_folder + L"\\notes.txt", "older"}, {L"extra.txt", "x"}},
         {L"extra.txt"},
         {L"notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::TempDir dir;
        write_files(dir, c.left);
        const auto kept = recover_interrupted_upgrade(dir.path(), payload_keys());
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_EQ(files_below(dir.path()), c.expected);
        EXPECT_EQ(kept->returned, c.returned);
        EXPECT_EQ(kept->set_aside, c.set_aside);
        for (const wchar_t* folder : {L".corvel-staging", L".corvel-backup", L".corvel-obsolete", L".corvel-obsolete-2"}) {
            EXPECT_FALSE(fs::exists(fs::path(dir.path()) / folder)) << fs::path(folder);
        }
    }
}

// The player hears where each kept file went, in the page's language.
TEST(RecoverInterruptedUpgrade, TellsWhereThePlayersFilesWent) {
    EXPECT_EQ(kept_files_notice(L"C:\\Games\\Tessaly", {}), std::nullopt);
    EXPECT_EQ(kept_files_notice(L"C:\\Games\\Tessaly", {.returned = {L"a.sav", L"b.sav"}}),
              "上次安装留下的文件已找回：2 个已放回原处。");
    EXPECT_EQ(kept_files_notice(L"C:\\Games\\Tessaly", {.returned = {L"a.sav"}, .set_aside = {L"b.sav"}}),
              "上次安装留下的文件已找回：1 个已放回原处，1 个无法放回原处，已移到“C:\\Games\\Tessaly\\升级时保留的文件”。");
}

// A leftover that another program holds stays for a later run, and the
// recovery, and with it the install, goes on.
TEST(RecoverInterruptedUpgrade, LeavesAHeldLeftoverAndGoesOn) {
    const fixtures::TempDir dir;
    write_files(dir, {{L"Tessaly.exe", "B"}, {L".corvel-obsolete\\Tessaly.exe", "A"}});
    {
        // Held without letting it be deleted, as a running helper program is.
        const unique_file held(CreateFileW((dir / L".corvel-obsolete\\Tessaly.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        const auto kept = recover_interrupted_upgrade(dir.path(), payload_keys());
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_TRUE(fs::exists(fs::path(dir.path()) / L".corvel-obsolete\\Tessaly.exe"));
    }
    ASSERT_TRUE(recover_interrupted_upgrade(dir.path(), payload_keys()));
    EXPECT_EQ(files_below(dir.path()), (Files{{L"Tessaly.exe", "B"}}));
}

// The keys an upgrade compares with are those of the payload's tree: every
// entry and every folder above one, folders named by entries of their own too,
// whatever the case of their spellings.
TEST(PayloadShape, HasTheKeysOfThePayloadTree) {
    const std::vector<std::string> names = {"Tessaly.exe", "Data/Levels/one.bin", "data/levels/Two.bin", "empty/",
                                            "data/Sounds/", "docs/readme.txt"};
    std::vector<fixtures::TestEntry> entries;
    for (const std::string& name : names) entries.push_back({name, fixtures::kStored, "", fixtures::crc_of("")});
    const std::string zip = fixtures::archive_of(entries);
    const auto archive = PayloadArchive::open(zip);
    ASSERT_TRUE(archive) << archive.error();
    const std::vector<TreeEntry> tree = payload_tree(names);
    std::unordered_set<std::string> folders;
    for (const TreeEntry& entry : tree) {
        if (entry.folder) folders.insert(comparison_key(entry.relative));
    }
    const PayloadShape shape = payload_shape(*archive);
    EXPECT_EQ(shape.keys, payload_keys_of(tree));
    EXPECT_EQ(shape.folders, folders);
    EXPECT_EQ(folders.size(), 5u);  // data, data\levels, data\sounds, docs, empty
}

// Something at a working folder's name that the upgrade must not enter, or
// cannot remove, costs it only the name: it takes the next one, and what the
// thing leads to stays as it was.
TEST(ExtractOverEarlierInstall, TakesAnotherNameWhereAWorkingFolderCannotBeMade) {
    const std::string zip = fixtures::archive_of({{"Tessaly.exe", fixtures::kStored, "B", fixtures::crc_of("B")}});
    const auto archive = PayloadArchive::open(zip);
    ASSERT_TRUE(archive) << archive.error();
    struct Case {
        const char* name;
        const char* link_target;  // relative to the install folder; none for a held file
    };
    const Case cases[] = {
        {"a link to a folder outside", "../outside"},
        {"a link that leads nowhere", "../gone"},
        {"a held file", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::TempDir root;
        write_files(root, {{L"box\\Tessaly.exe", "A"}, {L"outside\\theirs.txt", "theirs"}, {L"gone\\x", "x"}});
        const std::wstring dir = root / L"box";
        const std::wstring occupied = dir + L"\\.corvel-staging";
        std::optional<fixtures::UnixLink> link;
        unique_file held;
        if (c.link_target) {
            link.emplace(occupied, c.link_target);
            if (!link->made()) GTEST_SKIP() << "no Unix links outside Wine";
            fs::remove_all(root / L"gone");
        } else {
            std::ofstream(fs::path(occupied)) << "held";
            held.reset(CreateFileW(occupied.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(held);
        }
        ASSERT_TRUE(recover_interrupted_upgrade(dir, payload_keys()));
        const auto removal = extract_over_earlier_install(*archive, every_entry_of(*archive), dir, [](std::uint8_t, std::string_view) {});
        ASSERT_TRUE(removal) << removal.error();
        removal->run();
        std::ifstream installed(fs::path(dir) / L"Tessaly.exe", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(installed), {}), "B");
        EXPECT_EQ(files_below(root / L"outside"), (Files{{L"theirs.txt", "theirs"}}));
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

    const auto recovered = recover_interrupted_upgrade(dir.path(), payload_keys());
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
