#include "paths/location_safety.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/comparison_key.h"
#include "platform/system_paths.h"
#include "platform/text.h"
#include "scoped_environment.h"
#include "temp_dir.h"
#include "unix_link.h"

namespace tessaly {
namespace {

const std::string kRootRefused = "For safety, the selected path cannot be a system or user data root: ";
const std::string kWindowsRefused = "For safety, the application cannot be installed in the Windows directory: ";
const std::string kNamespaceRefused =
    "Install path must name a folder on a drive or a network share, not a device or namespace path";

// "ok" or the message.
std::string outcome(std::wstring_view path) {
    const Status status = check_location_safety(path);
    return status ? "ok" : status.error();
}

// Protected folders set through the environment, as a machine could have them.
class LocationSafety : public testing::Test {
protected:
    void SetUp() override {
        environment_.set(L"USERPROFILE", L"C:\\Users\\Player");
        environment_.set(L"ProgramFiles", L"C:\\Program Files");
        environment_.set(L"ProgramFiles(x86)", L"C:\\Program Files (x86)\\");
        environment_.set(L"ProgramData", L"C:/ProgramData");
        environment_.set(L"SystemRoot", L"C:\\Windows");
        environment_.set(L"TMP", L"D:\\Scratch\\Temp");
        environment_.set(L"TEMP", L"D:\\Scratch\\Temp");
    }

    ScopedEnvironment environment_;
};

TEST_F(LocationSafety, RefusesPathsThatAreNoRemovableFolder) {
    struct Case {
        std::wstring path;
        std::string expected;
    };
    const Case cases[] = {
        {L"", "Install path must be absolute"},
        {L"Games", "Install path must be absolute"},
        {L"C:Games", "Install path must be absolute"},
        {L"\\Games", "Install path must be absolute"},
        {L"/", "Install path must be absolute"},
        {L"C:\\", "Install path cannot be a drive root"},
        {L"C:/", "Install path cannot be a drive root"},
        {L"\\\\server\\share\\", "Install path cannot be a drive root"},
        {L"\\\\?\\C:\\", "Install path cannot be a drive root"},
        {L"\\\\?\\", kNamespaceRefused},
        {L"C:\\Games\\..", "Install path cannot be removed safely"},
        {L"\\\\?\\C:\\Games\\.", "Install path cannot be removed safely"},
        {L"C:\\Games\\.", "ok"},  // outside a verbatim path "." is dropped
        {L"\\\\server\\share\\Box", "ok"},
        {L"\\\\?\\C:\\Games\\Box", "ok"},
        {std::wstring(L"C:\\Games\\a\0b", 12), "Install path must not contain a NUL character"},
        {L"C:\\Games\\\xDC00", "ok"},
        {L"C:\\" + std::wstring(40000, L'x'), "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.path).substr(0, 40)));
        EXPECT_EQ(outcome(c.path), c.expected);
    }
}

TEST_F(LocationSafety, RefusesProtectedRootsInEverySpelling) {
    const std::wstring refused[] = {
        L"C:\\Users\\Player",
        L"c:/users/player/",
        L"C:\\USERS\\PLAYER\\\\",
        L"C:\\Program Files",
        L"c:\\program files (x86)",
        L"C:\\ProgramData\\",
        L"D:\\Scratch\\Temp",  // the temporary directory, reported with a trailing separator
        L"d:/scratch/temp/",
    };
    for (const auto& path : refused) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(path)));
        EXPECT_EQ(outcome(path), kRootRefused + to_utf8(path));
    }
}

TEST_F(LocationSafety, AcceptsFoldersInsideProtectedRoots) {
    const std::wstring accepted[] = {
        L"C:\\Users\\Player\\Games",
        L"C:\\Users\\Player2",
        L"C:\\Program Files\\Tessaly",
        L"C:\\ProgramData\\Tessaly",
        L"D:\\Scratch\\Temp\\Tessaly",
        L"C:\\Users\\Player.\\x",  // only a last name loses its trailing dots
    };
    for (const auto& path : accepted) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(path)));
        EXPECT_EQ(outcome(path), "ok");
    }
}

TEST_F(LocationSafety, RefusesTheWindowsDirectoryAndEverythingBelowIt) {
    struct Case {
        std::wstring path;
        bool refused;
    };
    const Case cases[] = {
        {L"C:\\Windows", true},
        {L"c:/WINDOWS/", true},
        {L"c:\\windows\\system32\\x", true},
        {L"C:\\WindowsApps\\x", false},  // the separator is part of the test
        {L"C:\\Windows.old", false},
        {L"D:\\Windows", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.path)));
        EXPECT_EQ(outcome(c.path), c.refused ? kWindowsRefused + to_utf8(c.path) : "ok");
    }
    environment_.set(L"ProgramData", L"C:\\Windows\\ProgramData");
    EXPECT_EQ(outcome(L"C:\\Windows\\ProgramData"), kRootRefused + "C:\\Windows\\ProgramData");  // checked first

    environment_.unset(L"SystemRoot");
    EXPECT_EQ(outcome(L"C:\\Windows\\x"), "ok");
}

TEST_F(LocationSafety, RefusesOtherSpellingsUnderWhichTheSystemOpensAProtectedFolder) {
    environment_.set(L"ProgramFiles(x86)", L"\\\\server\\share\\data");
    struct Case {
        std::wstring path;
        std::string refusal;
    };
    const Case cases[] = {
        {L"C:\\Users\\Player.", kRootRefused},
        {L"C:\\Users\\Player . .", kRootRefused},
        {L"\\\\?\\C:\\Users\\Player", kRootRefused},
        {L"\\\\?\\c:\\program files\\", kRootRefused},
        {L"C:\\Users\\Other\\..\\Player", kRootRefused},
        {L"\\\\?\\C:\\Windows\\System32", kWindowsRefused},
        {L"C:\\Windows.", kWindowsRefused},
        {L"\\\\?\\UNC\\server\\share\\data", kRootRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.path)));
        EXPECT_EQ(outcome(c.path), c.refusal + to_utf8(c.path));
    }
}

TEST_F(LocationSafety, RefusesDeviceNamespaceAndStreamSpellings) {
    struct Case {
        std::wstring path;
        std::string expected;
    };
    const Case cases[] = {
        {L"\\\\.\\C:\\users\\root", kNamespaceRefused},  // opens the profile folder under Wine
        {L"\\\\.\\C:\\windows", kNamespaceRefused},
        {L"//./C:/Games/Box", kNamespaceRefused},
        {L"\\\\?\\GLOBALROOT\\??\\C:\\Users\\Player", kNamespaceRefused},
        {L"\\\\?\\Volume{0b1c2d3e-0000-0000-0000-100000000000}\\Users\\Player", kNamespaceRefused},
        {L"\\??\\C:\\Users\\Player", kNamespaceRefused},
        {L"/?" L"?/C:/Games/Box", kNamespaceRefused},  // split: "??/" would read as a trigraph
        {L"C:\\Users\\Player::$INDEX_ALLOCATION", "Install path must not contain ':' after its drive"},
        {L"C:\\Games\\Box:stream", "Install path must not contain ':' after its drive"},
        {L"\\\\?\\C:\\Games\\Box:x", "Install path must not contain ':' after its drive"},
        {L"\\\\server\\share\\Box:x", "Install path must not contain ':' after its drive"},
        {L"\\\\?\\C:\\Games\\Box", "ok"},                // a verbatim drive path is a plain path
        {L"\\\\?\\UNC\\server\\share\\Box", "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.path)));
        EXPECT_EQ(outcome(c.path), c.expected);
    }
}

// Where the system follows a link to a protected folder, the folder is refused
// whatever the text says.
TEST_F(LocationSafety, RefusesLinksThatLeadToProtectedFolders) {
    const fixtures::TempDir dir(L"C:\\");
    const auto profile = known_folder_path(KnownFolder::Profile);
    ASSERT_TRUE(profile && profile->starts_with(L"C:\\"));
    std::string profile_below_c = to_utf8(profile->substr(3));
    std::ranges::replace(profile_below_c, '\\', '/');
    const fixtures::UnixLink to_profile(dir / L"profile", "../" + profile_below_c);
    const fixtures::UnixLink to_windows(dir / L"windows", "../windows");  // SystemRoot is C:\\Windows
    ASSERT_TRUE(to_profile.made() && to_windows.made());

    const std::wstring profile_link = dir / L"profile";
    EXPECT_EQ(outcome(profile_link), kRootRefused + to_utf8(profile_link));
    EXPECT_EQ(outcome(profile_link + L"\\Games"), "ok");  // inside the profile, as the plain spelling
    for (const std::wstring below : {L"\\system32", L"\\NewFolder\\Box", L""}) {
        const std::wstring path = dir / L"windows" + below;
        SCOPED_TRACE(testing::PrintToString(to_utf8(path)));
        EXPECT_EQ(outcome(path), kWindowsRefused + to_utf8(path));
    }
}

TEST_F(LocationSafety, RefusesShortAndLongNamesOfTheSameFolder) {
    // The fixture points the temporary directory elsewhere; the folder goes beside it.
    fixtures::TempDir dir(*known_folder_path(KnownFolder::LocalAppData));
    dir.make_dir(L"Long Folder Name");
    const std::wstring long_name = dir / L"Long Folder Name";
    wchar_t buffer[MAX_PATH];
    const std::wstring short_name(buffer, GetShortPathNameW(long_name.c_str(), buffer, MAX_PATH));
    ASSERT_FALSE(short_name.empty());
    ASSERT_NE(comparison_key(short_name), comparison_key(long_name));

    environment_.set(L"ProgramData", short_name);  // temporary folders are often given in short form
    EXPECT_EQ(outcome(long_name), kRootRefused + to_utf8(long_name));
    environment_.set(L"ProgramData", long_name);
    EXPECT_EQ(outcome(short_name), kRootRefused + to_utf8(short_name));
    EXPECT_EQ(outcome(long_name + L"\\Tessaly"), "ok");
}

TEST_F(LocationSafety, ComparesWithTheFullUnicodeLowerCase) {
    environment_.set(L"USERPROFILE", L"C:\\Users\\\u00C9LODIE \u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3");
    const std::wstring path = L"c:/users/\u00E9lodie \u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03C5\u03C2/";
    EXPECT_EQ(outcome(path), kRootRefused + to_utf8(path));
}

TEST_F(LocationSafety, NamesUnreadablePathsWithReplacementCharacters) {
    environment_.set(L"USERPROFILE", L"C:\\Users\\\xD800");
    EXPECT_EQ(outcome(L"c:/users/\xDBFF/"), kRootRefused + "c:/users/\xEF\xBF\xBD/");
}

TEST_F(LocationSafety, TakesTheEnvironmentAtEachCall) {
    EXPECT_EQ(outcome(L"E:\\Box"), "ok");
    environment_.set(L"ProgramData", L"E:\\Box");
    EXPECT_EQ(outcome(L"E:\\Box"), kRootRefused + "E:\\Box");
}

TEST_F(LocationSafety, RefusesTheUsersKnownFolders) {
    for (KnownFolder folder : {KnownFolder::Profile, KnownFolder::Desktop, KnownFolder::LocalAppData,
                               KnownFolder::RoamingAppData}) {
        const auto path = known_folder_path(folder);
        ASSERT_TRUE(path);
        SCOPED_TRACE(testing::PrintToString(to_utf8(*path)));
        EXPECT_EQ(outcome(*path), kRootRefused + to_utf8(*path));
        EXPECT_EQ(outcome(*path + L"\\Tessaly"), "ok");
    }
}

}  // namespace
}  // namespace tessaly
