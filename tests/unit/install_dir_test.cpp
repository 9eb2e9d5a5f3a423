#include "install/install_dir.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "platform/unique_handle.h"
#include "product/install_folder.h"
#include "temp_dir.h"
#include "unix_link.h"

namespace tessaly {
namespace {

// The folder as an install or uninstall resolves it at its start.
InstallFolder folder_at(const std::wstring& path) { return InstallFolder::resolve(path).value(); }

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

    EXPECT_TRUE(inspect_install_dir(folder_at(dir / L"missing\\Box")));
    EXPECT_TRUE(inspect_install_dir(folder_at(dir / L"empty")));
    EXPECT_TRUE(inspect_install_dir(folder_at(dir / L"marked")));
    EXPECT_TRUE(inspect_install_dir(folder_at(dir / L"earlier")));
    EXPECT_EQ(inspect_install_dir(folder_at(dir / L"foreign")).error(), kForeign);
    // A folder that only bears a product file's name is not the product's file.
    EXPECT_EQ(inspect_install_dir(folder_at(dir / L"product-name-is-folder")).error(), kForeign);
    EXPECT_EQ(inspect_install_dir(folder_at(dir / L"plain-file")).error(),
              "Install path is not a directory: " + to_utf8(dir / L"plain-file"));
    EXPECT_EQ(InstallFolder::resolve(L"C:\\").error(), "Install path cannot be a drive root");
}

// The run's own log in the folder, told by its identity and not its spelling.
TEST(InspectInstallDir, TheRunsOwnFileIsNotForeignButAnythingBesideItIs) {
    const fixtures::TempDir dir;
    dir.make_file(L"logged\\setup.log");
    dir.make_file(L"logged-and-foreign\\setup.log");
    dir.make_file(L"logged-and-foreign\\notes.txt");
    dir.make_file(L"elsewhere.log");

    EXPECT_TRUE(inspect_install_dir(folder_at(dir / L"logged"), {dir / L"LOGGED\\.\\SETUP.LOG"}));
    // A folder that holds only the run's own file is new: the marker goes in first.
    ASSERT_TRUE(mark_new_install_dir(dir / L"logged", {dir / L"logged\\setup.log"}));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir / L"logged\\.corvel-install")));
    EXPECT_EQ(inspect_install_dir(folder_at(dir / L"logged-and-foreign"), {dir / L"logged-and-foreign\\setup.log"}).error(),
              kForeign);
    // Another file of the same name is not the run's own.
    EXPECT_EQ(inspect_install_dir(folder_at(dir / L"logged-and-foreign"), {dir / L"logged\\setup.log"}).error(), kForeign);
    EXPECT_EQ(inspect_install_dir(folder_at(dir / L"logged-and-foreign"), {dir / L"elsewhere.log"}).error(), kForeign);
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

// A scanner that holds the marker for a moment must not fail the install, nor
// leave the marker's name pending: a marker that already says the right thing stays.
TEST(InstallMarker, AMarkerWithTheRightTextStaysEvenWhileHeld) {
    const fixtures::TempDir dir;
    std::ofstream(std::filesystem::path(dir / L".corvel-install"), std::ios::binary) << "app=CorvelDemoBox\nversion=1.0.0\n";
    const unique_file holder(CreateFileW((dir / L".corvel-install").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);

    ASSERT_TRUE(write_install_marker(dir.path()));

    std::ifstream marker(std::filesystem::path(dir / L".corvel-install"), std::ios::binary);
    std::ostringstream content;
    content << marker.rdbuf();
    EXPECT_EQ(content.str(), "app=CorvelDemoBox\nversion=1.0.0\n");
}

// The marker goes in before the first product file only where the folder is
// the install's own from the start: a folder that holds anything waits for the end.
TEST(InstallMarker, IsWrittenEarlyOnlyIntoAnEmptyFolder) {
    const fixtures::TempDir dir;
    dir.make_dir(L"fresh");
    dir.make_file(L"earlier\\Tessaly.exe");
    ASSERT_TRUE(mark_new_install_dir(dir / L"fresh"));
    ASSERT_TRUE(mark_new_install_dir(dir / L"earlier"));
    std::ifstream marker(std::filesystem::path(dir / L"fresh\\.corvel-install"), std::ios::binary);
    std::ostringstream content;
    content << marker.rdbuf();
    EXPECT_EQ(content.str(), "app=CorvelDemoBox\nversion=1.0.0\n");
    EXPECT_FALSE(std::filesystem::exists(dir / L"earlier\\.corvel-install"));
}

// Under Wine a link to a file looks like the file and cannot be removed as
// itself: the marker then fails with a clear message and the target stays, even
// when the target holds the marker's own text.
TEST(InstallMarker, IsNeverWrittenThroughALinkInItsPlace) {
    for (const std::string theirs : {"theirs", "app=CorvelDemoBox\nversion=1.0.0\n"}) {
        SCOPED_TRACE(theirs);
        const fixtures::TempDir dir;
        dir.make_dir(L"Box");
        std::ofstream(std::filesystem::path(dir / L"theirs.txt"), std::ios::binary) << theirs;
        const fixtures::UnixLink link(dir / L"Box\\.corvel-install", "../theirs.txt");
        if (!link.made()) GTEST_SKIP() << "links need Wine";
        const Status written = write_install_marker(dir / L"Box");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "Cannot write install ownership marker: " + to_utf8(dir / L"Box\\.corvel-install") +
                                       " (a link to another location is in the way, and nothing is changed through a link)");
        std::ifstream kept(std::filesystem::path(dir / L"theirs.txt"), std::ios::binary);
        std::ostringstream content;
        content << kept.rdbuf();
        EXPECT_EQ(content.str(), theirs);
    }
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

TEST(RemoveLegacyFiles, NeverDeletesWhatALinkByALegacyNameLeadsTo) {
    const fixtures::TempDir dir;
    dir.make_dir(L"Box");
    std::ofstream(std::filesystem::path(dir / L"theirs.exe")) << "theirs";
    const fixtures::UnixLink link(dir / L"Box\\ludeva-desktop.exe", "../theirs.exe");
    if (!link.made()) GTEST_SKIP() << "links need Wine";
    remove_legacy_files(dir / L"Box");
    std::ifstream theirs(std::filesystem::path(dir / L"theirs.exe"), std::ios::binary);
    std::ostringstream content;
    content << theirs.rdbuf();
    EXPECT_EQ(content.str(), "theirs");
}

}  // namespace
}  // namespace tessaly
