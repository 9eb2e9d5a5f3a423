/*
 * Checks how the installer settles which folder it works on. A predicate is asked about files laid
 * out in temporary folders, a resolver turns a picked path into either a full path or an error
 * text, and command lines become a state that is compared as compact JSON.
 */
#include "app/installer_state.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "product/install_location.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

using fixtures::TempDir;

// A name counts when it belongs to a file directly in the folder and equals a known one apart from
// case, so Tessaly.exe.bak does not mark a product folder.
TEST(ContainsProductFiles, FindsAnyKnownFileButNoDirectory) {
    struct Case {
        const wchar_t* file;
        const wchar_t* dir;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},
        {L"Tessaly.exe", nullptr, true},
        {L"\u5378\u8F7D Tessaly.exe", nullptr, true},
        {L"Uninstall Corvel Game Box.exe", nullptr, true},
        {L"tessaly.EXE", nullptr, true},  // the file system ignores case
        {L"Tessaly.exe.bak", nullptr, false},
        {nullptr, L"Tessaly.exe", false},
        {L"sub\\Tessaly.exe", nullptr, false},  // only the folder itself counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.file ? c.file : c.dir ? c.dir : L"(empty)"));
        // A new folder for each row keeps a file made for one case from satisfying the next.
        TempDir dir;
        if (c.file) dir.make_file(c.file);
        if (c.dir) dir.make_dir(c.dir);
        EXPECT_EQ(contains_product_files(dir.path()), c.expected);
    }
    EXPECT_FALSE(contains_product_files(L"C:\\no\\such\\folder"));
    EXPECT_FALSE(contains_product_files(L""));
}

// A folder is kept when it holds the marker or a product file, or when its last component is
// CorvelDemoBox in whatever case; otherwise that name is appended.
TEST(ResolveSelectedDir, KeepsAProductFolderAndAppendsToAnyOther) {
    TempDir root;
    root.make_dir(L"Games");
    root.make_file(L"Marked\\.corvel-install");
    root.make_file(L"Old\\Tessaly.exe");
    root.make_dir(L"Fake\\Tessaly.exe");   // a directory with a product file's name
    root.make_dir(L"MarkerDir\\.corvel-install");
    const std::string base = to_utf8(root.path());

    struct Case {
        std::string picked;
        std::string expected;
    };
    const Case cases[] = {
        {base + "\\Games", base + "\\Games\\CorvelDemoBox"},
        {base + "\\Marked", base + "\\Marked"},
        {base + "\\Old\\", base + "\\Old"},
        {base + "\\Fake", base + "\\Fake\\CorvelDemoBox"},
        {base + "\\MarkerDir", base + "\\MarkerDir\\CorvelDemoBox"},
        {base + "/Old/../Games", base + "\\Games\\CorvelDemoBox"},  // tested as picked, then normalised
        {"D:\\Games\\corveldemobox", "D:\\Games\\corveldemobox"},
        {"D:\\Games\\CorvelDemoBox\\", "D:\\Games\\CorvelDemoBox"},
        {"D:\\Games\\CORVELDEMOBOX\\.", "D:\\Games\\CORVELDEMOBOX"},
        {"D:\\Games\\CorvelDemoBox.old", "D:\\Games\\CorvelDemoBox.old\\CorvelDemoBox"},
        {"D:\\", "D:\\CorvelDemoBox"},
        {"D:\\A\\..", "D:\\CorvelDemoBox"},
        {"\\\\server\\share", "\\\\server\\share\\CorvelDemoBox"},
        {"\\\\?\\D:\\Games", "\\\\?\\D:\\Games\\CorvelDemoBox"},
        {"\\\\?\\D:\\Games/", "\\\\?\\D:\\Games/\\CorvelDemoBox"},  // '/' is part of a verbatim name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked);
        const auto resolved = resolve_selected_dir(c.picked);
        ASSERT_TRUE(resolved) << resolved.error();
        EXPECT_EQ(*resolved, c.expected);
    }
}

TEST(ResolveSelectedDir, RefusesWhatCannotBeAnInstallDirectory) {
    struct Case {
        std::string picked;
        std::string error;
    };
    // D:\A\.. in the test above ends at the root and is accepted, but C:\.. climbs past it. The
    // last row states its length, 8 characters of D:\Games plus the NUL and the x, because a
    // string built from the bare literal would stop at the NUL and hold an acceptable path.
    const Case cases[] = {
        {"Games", "Install path must be absolute"},
        {"D:Games", "Install path must be absolute"},
        {"\\Games", "Install path must be absolute"},
        {"", "Install path must be absolute"},
        {"   D:\\Games", "Install path must be absolute"},  // a picked folder is not trimmed
        {"C:\\..", "Install path escapes its drive root"},
        {"C:\\..\\..\\x", "Install path escapes its drive root"},
        {"\\\\.\\C:\\Games",
         "Install path must name a folder on a drive or a network share, not a device or namespace path"},
        {std::string("D:\\Games\0x", 10), "Install path must not contain a NUL character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked);
        const auto resolved = resolve_selected_dir(c.picked);
        ASSERT_FALSE(resolved) << *resolved;
        EXPECT_EQ(resolved.error(), c.error);
    }
}

// One --install-dir value fills both directory fields. Text is compared, so the order of the
// fields counts too.
TEST(ComputeInstallerState, TakesTheDirectoryFromTheOptions) {
    const auto state = compute_installer_state({L"setup.exe", L"--uninstall", L"--install-dir", L"E:\\X"});
    EXPECT_EQ(to_compact_text(to_json(state)),
              R"({"mode":"uninstall","appName":"Tessaly","version":"1.0.0","defaultInstallDir":"E:\\X","existingInstallDir":"E:\\X"})");
}

TEST(ComputeInstallerState, AProgramWithoutPayloadUninstallsTheFolderItStandsIn) {
    // The false stands for having no payload, the path for the folder the program stands in. The
    // first row yields uninstall mode without --uninstall; the second names the program without a
    // folder, so the directory has to come from this value.
    const RunningProgram uninstaller{false, L"E:\\Games\\CorvelDemoBox"};
    struct Case {
        std::vector<std::wstring> arguments;
        const char* state;
    };
    const Case cases[] = {
        {{L"E:\\Games\\CorvelDemoBox\\uninstall.exe"},
         R"({"mode":"uninstall","appName":"Tessaly","version":"1.0.0","defaultInstallDir":"E:\\Games\\CorvelDemoBox","existingInstallDir":"E:\\Games\\CorvelDemoBox"})"},
        {{L"uninstall.exe", L"--uninstall"},
         R"({"mode":"uninstall","appName":"Tessaly","version":"1.0.0","defaultInstallDir":"E:\\Games\\CorvelDemoBox","existingInstallDir":"E:\\Games\\CorvelDemoBox"})"},
        // The registered command line names the folder: that one counts.
        {{L"uninstall.exe", L"--uninstall", L"--install-dir", L"F:\\Other"},
         R"({"mode":"uninstall","appName":"Tessaly","version":"1.0.0","defaultInstallDir":"F:\\Other","existingInstallDir":"F:\\Other"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(to_compact_text(to_json(compute_installer_state(c.arguments, uninstaller))), c.state);
    }
}

}  // namespace
}  // namespace tessaly
