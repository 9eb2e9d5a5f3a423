/*
 * Creates real shortcut files in a temporary folder and loads them again to check their fields. It
 * also checks the error when a folder cannot be made, and where the desktop and start menu
 * shortcuts belong. The latter compares path endings, since the beginning depends on the user.
 */
#include "install/shortcuts.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/shell_link.h"
#include "scoped_environment.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

TEST(CreateShortcut, CreatesItsFolderOverwritesAndReadsBack) {
    const fixtures::TempDir dir;
    const std::wstring link = dir / L"new\\folder\\Tessaly.lnk";
    const std::wstring target = dir / L"Box\\Tessaly.exe";
    // Other values are written first, so the checks below show that the second call replaced them.
    ASSERT_TRUE(create_shortcut(link, dir / L"Old\\Tessaly.exe", dir / L"Old", std::nullopt));
    ASSERT_TRUE(create_shortcut(link, target, dir / L"Box", dir / L"Box\\desktop-shortcut.ico"));

    auto fields = load_shell_link(link);
    ASSERT_TRUE(fields) << fields.error();
    EXPECT_EQ(fields->target, target);
    EXPECT_EQ(fields->working_directory, dir / L"Box");
    EXPECT_EQ(fields->icon_file, dir / L"Box\\desktop-shortcut.ico");
    EXPECT_EQ(fields->icon_index, 0);

    // Without an icon file the target shows its own icon.
    ASSERT_TRUE(create_shortcut(link, target, dir / L"Box", std::nullopt));
    EXPECT_EQ(load_shell_link(link)->icon_file, target);
}

TEST(CreateShortcut, AFolderThatCannotBeMadeGivesTheSystemTextAlone) {
    const fixtures::TempDir dir;
    // A plain file stands where the link's folder should be, so making that folder must fail.
    dir.make_file(L"file");
    const auto result = create_shortcut(dir / L"file\\Tessaly.lnk", L"C:\\x.exe", L"C:\\", std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().ends_with(")")) << result.error();
    // The link's path contains `file`, so finding it would mean that the path got into the
    // message.
    EXPECT_EQ(result.error().find("file"), std::string::npos) << result.error();
}

TEST(ShortcutPaths, LieOnTheDesktopAndDirectlyInPrograms) {
    // Its destructor restores USERPROFILE at the end of the test.
    ScopedEnvironment environment;
    environment.unset(L"USERPROFILE");  // the known desktop folder does not need it
    const std::wstring desktop = desktop_shortcut_path();
    EXPECT_TRUE(desktop.ends_with(L"\\Desktop\\Tessaly.lnk")) << desktop;
    const std::wstring start_menu = start_menu_shortcut_path();
    EXPECT_TRUE(start_menu.ends_with(L"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tessaly.lnk"))
        << start_menu;
}

}  // namespace
}  // namespace tessaly
