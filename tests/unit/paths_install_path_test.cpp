#include "paths/install_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "paths/location_safety.h"
#include "platform/path_components.h"
#include "platform/system_paths.h"
#include "platform/text.h"
#include "product/default_install_dir.h"
#include "product/install_folder.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

// The folder an install or uninstall resolves the request to, as a path.
Result<std::wstring> resolved(std::wstring_view requested) {
    auto folder = InstallFolder::resolve(requested);
    if (!folder) return failure(folder.error());
    return folder->path();
}

constexpr char kNotAbsolute[] = "Install path must be absolute";
constexpr char kDriveRoot[] = "Install path cannot be a drive root";
constexpr char kEscapes[] = "Install path escapes its drive root";

// The normalised path, or the message prefixed with "error: ".
std::wstring outcome(const Result<std::wstring>& result) {
    return result ? *result : L"error: " + to_utf16(result.error());
}

std::wstring error(const char* message) { return L"error: " + to_utf16(message); }

std::wstring repeat(std::wstring_view part, int times) {
    std::wstring out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

TEST(NormalizeInstallPath, ResolvesDotsAndSeparatorsLexically) {
    struct Case {
        std::wstring path;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"C:\\Games\\Box", L"C:\\Games\\Box"},
        {L"C:/Games//Box/", L"C:\\Games\\Box"},
        {L"C:\\Games\\.\\Box", L"C:\\Games\\Box"},
        {L"C:\\Games\\..\\Box", L"C:\\Box"},
        {L"c:\\GAMES\\b\u00F6x", L"c:\\GAMES\\b\u00F6x"},  // case kept
        {L"\\\\server\\share\\Box", L"\\\\server\\share\\Box"},
        {L"//server/share/Box/", L"\\\\server\\share\\Box"},
        {L"\\\\?\\C:\\Games\\.\\Box\\..\\X\\", L"\\\\?\\C:\\Games\\X"},
        {L"\\\\?\\C:\\Games/Box", L"\\\\?\\C:\\Games/Box"},  // '/' belongs to the name here
        {L"\\\\?\\UNC\\server\\share\\Box", L"\\\\?\\UNC\\server\\share\\Box"},
        {L"C:\\\xD800\\x", L"C:\\\xD800\\x"},

        {L"", error(kNotAbsolute)},
        {L"Games\\Box", error(kNotAbsolute)},
        {L"C:Games", error(kNotAbsolute)},
        {L"\\Games", error(kNotAbsolute)},
        {L"//", error(kNotAbsolute)},
        {L"C:\\", error(kDriveRoot)},
        {L"C:\\Games\\..", error(kDriveRoot)},
        {L"C:\\.\\Games\\..\\.", error(kDriveRoot)},
        {L"\\\\server\\share", error(kDriveRoot)},
        {L"\\\\?\\C:", error(kDriveRoot)},
        {L"\\\\?\\UNC\\server\\\\share", error(kDriveRoot)},  // comes out as a share root
        {L"C:\\..", error(kEscapes)},
        {L"C:\\a\\..\\..\\b", error(kEscapes)},  // names after the escape do not undo it
        {L"\\\\server\\share\\..\\other", error(kEscapes)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.path)));
        EXPECT_EQ(outcome(normalize_install_path(c.path)), c.expected);
    }
}

// Spellings under which the system opens another folder than the text names.
TEST(NormalizeInstallPath, RefusesNulDeviceNamespaceAndStreamSpellings) {
    const std::wstring nul = error("Install path must not contain a NUL character");
    const std::wstring name_space =
        error("Install path must name a folder on a drive or a network share, not a device or namespace path");
    const std::wstring colon = error("Install path must not contain ':' after its drive");
    struct Case {
        std::wstring path;
        std::wstring expected;
    };
    const Case cases[] = {
        {std::wstring(L"C:\\users\\root\0x", 16), nul},
        {std::wstring(L"\0", 1), nul},
        {L"\\\\.\\C:\\Games", name_space},
        {L"\\\\.\\pipe\\x\\", name_space},
        {L"//./C:/Games", name_space},
        {L"\\\\?\\", name_space},
        {L"\\\\?\\GLOBALROOT\\??\\C:\\Users", name_space},
        {L"\\\\?\\Volume{0b1c2d3e-0000-0000-0000-100000000000}\\Users", name_space},
        {L"\\??\\C:\\Games", name_space},
        {L"\\?" L"?/C:/Games", name_space},  // split: "??/" would read as a trigraph
        {L"C:\\Users\\Player::$INDEX_ALLOCATION", colon},
        {L"C:\\Games:x\\Box", colon},
        {L"\\\\server\\share\\a:b", colon},
        {L"Games:x", error(kNotAbsolute)},
        {L"\\\\?\\C:\\Games\\Box", L"\\\\?\\C:\\Games\\Box"},
        {L"\\\\?\\UNC\\server\\share\\Box", L"\\\\?\\UNC\\server\\share\\Box"},
        {L"C:Games", error(kNotAbsolute)},  // the drive's own colon is no stream
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.path)));
        EXPECT_EQ(outcome(normalize_install_path(c.path)), c.expected);
        EXPECT_EQ(outcome(resolved(c.path)), c.expected);
    }
}

TEST(NormalizeInstallPath, HandlesPathsBeyondTheLengthLimits) {
    const std::wstring deep = L"C:\\" + repeat(L"abc\\", 10000);  // over 32,767 characters
    EXPECT_EQ(outcome(normalize_install_path(deep)), L"C:\\" + repeat(L"abc\\", 9999) + L"abc");
    EXPECT_EQ(outcome(normalize_install_path(deep + repeat(L"..\\", 9999))), L"C:\\abc");
    EXPECT_EQ(outcome(normalize_install_path(deep + repeat(L"..\\", 10000))), error(kDriveRoot));
    EXPECT_EQ(outcome(normalize_install_path(deep + repeat(L"..\\", 10001))), error(kEscapes));
    const std::wstring long_name = L"D:\\" + std::wstring(300, L'x');  // one name over 260
    EXPECT_EQ(outcome(normalize_install_path(long_name + L"\\")), long_name);
}

TEST(ResolveInstallPath, TrimsChecksAndNormalises) {
    struct Case {
        std::wstring requested;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"  C:\\Games\\Box \t", L"C:\\Games\\Box"},
        {L"\u3000\u00A0C:/Games/Box/\r\n", L"C:\\Games\\Box"},
        {L" C:\\A\\..\\Box ", L"C:\\Box"},
        {L"\u200BC:\\Games", error(kNotAbsolute)},  // zero-width space is no white space
        {L"Games", error(kNotAbsolute)},
        {L"D:", error(kNotAbsolute)},
        {L" C:\\ ", error(kDriveRoot)},
        {L"\\\\server\\share\\", error(kDriveRoot)},
        {L"C:\\Games\\..", error(kDriveRoot)},
        {L"C:\\..", error(kEscapes)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(to_utf8(c.requested)));
        EXPECT_EQ(outcome(resolved(c.requested)), c.expected);
    }
}

TEST(ResolveInstallPath, BlankRequestTakesTheDefaultInstallDir) {
    const auto expected = normalize_install_path(default_install_dir());
    ASSERT_TRUE(expected) << expected.error();
    for (const std::wstring blank : {L"", L"   ", L"\t\u2003\u3000\r\n"}) {
        EXPECT_EQ(outcome(resolved(blank)), *expected);
    }
}

TEST(InstallFolder, ComparesOtherSpellingsByItsKey) {
    const auto folder = InstallFolder::resolve(L" C:/Games/Box/ ");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_TRUE(folder->is(L"c:\\GAMES\\box\\"));
    EXPECT_FALSE(folder->is(L"C:\\Games\\Box2"));
    EXPECT_TRUE(folder->holds(L"C:\\GAMES\\Box\\data\\x.pak"));
    EXPECT_FALSE(folder->holds(L"C:\\Games\\Box"));     // the folder itself
    EXPECT_FALSE(folder->holds(L"C:\\Games\\BoxB\\x"));  // a sibling sharing the prefix
    EXPECT_EQ(folder->child(L"Tessaly.exe"), L"C:\\Games\\Box\\Tessaly.exe");
}

// Between the checks and the writes nothing may rename the folder away, or
// put a link in its place; once the value goes, the folder is free again.
TEST(InstallFolder, AHeldFolderCannotBeRenamedUntilItIsLetGo) {
    const fixtures::TempDir dir;
    dir.make_dir(L"Box");
    const std::wstring box = dir / L"Box";
    const std::wstring moved = dir / L"Moved";
    {
        auto folder = InstallFolder::resolve(box);
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(folder->handle(), nullptr);
        ASSERT_TRUE(folder->hold_open());
        EXPECT_NE(folder->handle(), nullptr);
        EXPECT_FALSE(MoveFileExW(box.c_str(), moved.c_str(), 0));
        EXPECT_FALSE(RemoveDirectoryW(box.c_str()));
        // Its content stays the installer's to change.
        dir.make_file(L"Box\\data\\a.dat");
        EXPECT_TRUE(MoveFileExW((dir / L"Box\\data\\a.dat").c_str(), (dir / L"Box\\a.dat").c_str(), 0));
    }
    EXPECT_TRUE(MoveFileExW(box.c_str(), moved.c_str(), 0));
}

TEST(DefaultInstallDir, LiesInLocalAppDataAndPassesTheChecks) {
    const auto local_app_data = known_folder_path(KnownFolder::LocalAppData);
    ASSERT_TRUE(local_app_data);
    const std::wstring dir = default_install_dir();
    EXPECT_EQ(dir, *local_app_data + L"\\Programs\\CorvelDemoBox");
    EXPECT_EQ(outcome(normalize_install_path(dir)), dir);
    EXPECT_TRUE(check_location_safety(dir));
}

}  // namespace
}  // namespace tessaly
