#include "install/install_dir.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

constexpr char kForeign[] =
    "The selected folder contains files that do not belong to Tessaly. Choose an empty folder or the existing "
    "application folder.";

TEST(InspectInstallDir, AcceptsMissingEmptyAndProductFoldersOnly) {
    const fixtures::TempDir dir;
    dir.make_dir(L"empty");
    dir.make_file(L"marked\\.corvel-install");
    dir.make_file(L"earlier\\CorvelGameBox.exe");
    dir.make_file(L"foreign\\notes.txt");
    dir.make_dir(L"product-name-is-folder\\Tessaly.exe");
    dir.make_file(L"plain-file");

    EXPECT_TRUE(inspect_install_dir(dir / L"missing\\Box"));
    EXPECT_TRUE(inspect_install_dir(dir / L"empty"));
    EXPECT_TRUE(inspect_install_dir(dir / L"marked"));
    EXPECT_TRUE(inspect_install_dir(dir / L"earlier"));
    EXPECT_EQ(inspect_install_dir(dir / L"foreign").error(), kForeign);
    // A folder that only bears a product file's name is not the product's file.
    EXPECT_EQ(inspect_install_dir(dir / L"product-name-is-folder").error(), kForeign);
    EXPECT_EQ(inspect_install_dir(dir / L"plain-file").error(),
              "Install path is not a directory: " + to_utf8(dir / L"plain-file"));
    EXPECT_EQ(inspect_install_dir(L"C:\\").error(), "Install path cannot be a drive root");
}

TEST(PrepareInstallDir, CreatesOnlyTheAncestorsAndLeavesNoTestFile) {
    const fixtures::TempDir dir;
    ASSERT_TRUE(prepare_install_dir(dir / L"a\\b\\Box"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / L"a\\b"));
    EXPECT_FALSE(std::filesystem::exists(dir / L"a\\b\\Box"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / L"a\\b"));

    dir.make_file(L"file");
    const auto blocked = prepare_install_dir(dir / L"file\\Box");
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().starts_with("Cannot prepare install directory: " + to_utf8(dir / L"file") + " ("))
        << blocked.error();
}

TEST(InstallMarker, IsWrittenWholeAndReplacesAnEarlierOne) {
    const fixtures::TempDir dir;
    std::ofstream(std::filesystem::path(dir / L".corvel-install")) << "app=Other\r\nversion=0.1\r\nmore lines\r\n";
    ASSERT_TRUE(write_install_marker(dir.path()));
    std::ifstream marker(std::filesystem::path(dir / L".corvel-install"), std::ios::binary);
    std::ostringstream content;
    content << marker.rdbuf();
    EXPECT_EQ(content.str(), "app=CorvelDemoBox\nversion=1.0.0\n");

    const auto missing = write_install_marker(dir / L"missing");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Cannot write install ownership marker: " +
                                            to_utf8(dir / L"missing\\.corvel-install") + " ("));
}

TEST(RemoveLegacyFiles, DeletesReadOnlyOnesAndNothingElse) {
    const fixtures::TempDir dir;
    for (const wchar_t* name : {L"Corvel Game Box.exe", L"CorvelGameBox.exe", L"Tessaly.exe", L"save.dat"}) {
        dir.make_file(name);
    }
    SetFileAttributesW((dir / L"CorvelGameBox.exe").c_str(), FILE_ATTRIBUTE_READONLY);
    remove_legacy_files(dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir / L"Corvel Game Box.exe"));
    EXPECT_FALSE(std::filesystem::exists(dir / L"CorvelGameBox.exe"));
    EXPECT_TRUE(std::filesystem::exists(dir / L"Tessaly.exe"));
    EXPECT_TRUE(std::filesystem::exists(dir / L"save.dat"));
}

}  // namespace
}  // namespace tessaly
