/*
 * Checks the lists of what an uninstall may delete: shortcuts, startup values, local data folders
 * and the combined delete list. The lists are built from known folders and environment variables,
 * so the tests set the variables first and then compare whole vectors, order included. Made-up
 * drives such as A: and B: give the test folders a known place ahead of the real ones on C:.
 * Duplicates are part of the contract: a folder reached by two spellings appears once.
 */
#include "uninstall/cleanup_targets.h"

#include <gtest/gtest.h>

#include "platform/system_paths.h"
#include "platform/text.h"
#include "scoped_environment.h"
#include "uninstall/cleanup_script.h"

namespace tessaly {
namespace {

// The three shortcut names in one folder, in code point order.
std::vector<std::wstring> shortcuts_in(const std::wstring& folder) {
    // The space (U+0020) sorts before U+6F14, and "C" before "T", which gives this order.
    return {folder + L"\\Corvel Game Box.lnk", folder + L"\\Corvel\u6F14\u793A\u76D2\u5B50.lnk",
            folder + L"\\Tessaly.lnk"};
}

// Joins the lists as they come, without sorting or dropping duplicates, so an expected value
// states the exact order itself.
std::vector<std::wstring> concat(std::initializer_list<std::vector<std::wstring>> lists) {
    std::vector<std::wstring> all;
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

// Cuts at the last backslash: C:\Users\Player\Desktop gives C:\Users\Player. A path without a
// backslash comes back whole.
std::wstring parent_of(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

TEST(DesktopShortcutCandidates, KnownAndProfileDesktopsSortedOnceNeverThePublicOne) {
    const std::wstring desktop = *known_folder_path(KnownFolder::Desktop);
    // The cases rely on A:\Profile sorting before the real desktop, so a desktop on another drive
    // ends the test here and not in a puzzling mismatch.
    ASSERT_EQ(desktop.substr(0, 3), L"C:\\");
    struct Case {
        const char* name;
        std::optional<std::wstring> profile;
        std::optional<std::wstring> public_folder;
        std::vector<std::wstring> expected;
    };
    // PUBLIC is set in one case and absent in the next with the same expected list, which shows
    // that it has no influence. With an empty USERPROFILE the local application data folder takes
    // the profile's place, so its Desktop is expected.
    const Case cases[] = {
        // A per-user install never writes to the all-users desktop: a shortcut there is someone else's.
        {"two folders, PUBLIC left alone", L"A:\\Profile", L"B:/Public/",
         concat({shortcuts_in(L"A:\\Profile\\Desktop"), shortcuts_in(desktop)})},
        {"no PUBLIC", L"A:\\Profile", std::nullopt,
         concat({shortcuts_in(L"A:\\Profile\\Desktop"), shortcuts_in(desktop)})},
        // The profile's Desktop is the known one, spelt with another separator: listed once.
        {"profile desktop is the known desktop", parent_of(desktop) + L"/", std::nullopt, shortcuts_in(desktop)},
        // Empty values name no folder: no candidate relative to the current folder.
        {"empty USERPROFILE and PUBLIC", L"", L"",
         concat({shortcuts_in(*known_folder_path(KnownFolder::LocalAppData) + L"\\Desktop"), shortcuts_in(desktop)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        environment.set(L"USERPROFILE", c.profile);
        environment.set(L"PUBLIC", c.public_folder);
        EXPECT_EQ(desktop_shortcut_candidates(), c.expected);
    }
}

TEST(StartMenuShortcutCandidates, RoamingOnlyNeverTheAllUsersStartMenu) {
    const std::wstring programs = *known_folder_path(KnownFolder::RoamingAppData) + L"\\Microsoft\\Windows\\Start Menu\\Programs";
    ScopedEnvironment environment;
    // Points ProgramData at a folder of its own. If the all-users Start menu were consulted, an
    // entry on D: would turn up in the list.
    environment.set(L"ProgramData", L"D:\\ProgramData");
    EXPECT_EQ(start_menu_shortcut_candidates(), shortcuts_in(programs));
}

TEST(StartupValueNames, AreTheSixNamesInOrder) {
    const std::vector<std::wstring_view> expected = {L"Tessaly", L"Corvel Game Box", L"CorvelDemoBox",
                                                     L"com.ludeva.desktop", L"CorvelGameBox", L"ludeva-desktop"};
    // The order counts as well: the cleanup script writes its startup values in this same order.
    EXPECT_EQ(startup_value_names(), expected);
}

// The five product folders in one application data folder, in comparison key order.
std::vector<std::wstring> app_data_folders_in(const std::wstring& base) {
    // The comparison key ignores letter case. By plain code points "C" (0x43) comes before "c"
    // (0x63) and com.ludeva.desktop would follow the two Corvel folders; without case "com" comes
    // before "cor".
    return {base + L"\\com.ludeva.desktop", base + L"\\Corvel Game Box", base + L"\\CorvelDemoBox",
            base + L"\\ludeva-desktop", base + L"\\Tessaly"};
}

TEST(LocalDataFolders, SortedByComparisonKeyAcrossTheThreeFolders) {
    const std::wstring local = *known_folder_path(KnownFolder::LocalAppData);
    const std::wstring roaming = *known_folder_path(KnownFolder::RoamingAppData);
    // The expected list below puts the local folders ahead of the roaming ones, which holds only
    // while their base paths sort this way.
    ASSERT_LT(to_utf8(local), to_utf8(roaming));  // ...\AppData\Local before ...\AppData\Roaming
    ScopedEnvironment environment;
    environment.set(L"TMP", L"B:\\Temp");
    environment.set(L"TEMP", L"B:\\Temp");

    // The temporary folder contributes two setup folders and not the five product folders. On B:
    // they sort ahead of the application data on C:.
    EXPECT_EQ(local_data_folders(), concat({{L"B:\\Temp\\CorvelGameBoxSetup", L"B:\\Temp\\TessalySetup"},
                                            app_data_folders_in(local), app_data_folders_in(roaming)}));
}

TEST(CleanupDeleteList, TheInstallDirectoryAloneOrAmongTheLocalDataOnce) {
    const std::wstring local = *known_folder_path(KnownFolder::LocalAppData);
    ScopedEnvironment environment;
    environment.set(L"TMP", L"B:\\Temp");
    environment.set(L"TEMP", L"B:\\Temp");
    // A: sorts before the B: of the temporary folders, so this directory has to be at the front of
    // the combined list.
    const std::wstring install_dir = L"A:\\Games\\Box";
    // The same folder as a local data folder, apart from case and a trailing separator.
    const std::wstring data_folder_as_install_dir = local + L"\\CORVELDEMOBOX\\";

    // Without local data the install directory is the single entry, spelt as it was given.
    EXPECT_EQ(cleanup_delete_list(install_dir, false), std::vector<std::wstring>{install_dir});
    auto with_data = cleanup_delete_list(install_dir, true);
    EXPECT_EQ(with_data.front(), install_dir);
    EXPECT_EQ(std::vector<std::wstring>(with_data.begin() + 1, with_data.end()), local_data_folders());
    // Equal sizes show that the install directory added no entry: its comparison key is that of
    // the local CorvelDemoBox folder, so the two merge.
    EXPECT_EQ(cleanup_delete_list(data_folder_as_install_dir, true).size(), local_data_folders().size());
}

}  // namespace
}  // namespace tessaly
