#include "uninstall/removal_walk.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/directory_listing.h"
#include "platform/error_text.h"
#include "platform/file_identity.h"
#include "platform/unique_handle.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void make_readonly(const std::wstring& path) {
    SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY);
}

TEST(RemovalWalk, RemovesATreeWithReadOnlyFilesAndFolders) {
    const fixtures::TempDir dir;
    dir.make_file(L"Box\\Tessaly.exe");
    dir.make_file(L"Box\\data\\levels\\one.dat");
    dir.make_file(L"Box\\locked\\inside.txt");
    dir.make_dir(L"Box\\empty");
    make_readonly(dir / L"Box\\Tessaly.exe");
    make_readonly(dir / L"Box\\data\\levels\\one.dat");
    make_readonly(dir / L"Box\\locked");
    make_readonly(dir / L"Box");

    const RemovalStatus removed = remove_directory_tree(dir / L"Box");

    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_FALSE(exists(dir / L"Box"));
    EXPECT_TRUE(exists(dir.path()));
}

TEST(RemovalWalk, NothingToDoForAMissingFolder) {
    const fixtures::TempDir dir;
    EXPECT_TRUE(remove_directory_tree(dir / L"missing"));
    EXPECT_TRUE(remove_directory_contents(dir / L"missing", std::nullopt));
}

TEST(RemovalWalk, KeepsTheKeptFileAndTheFoldersThatLeadToIt) {
    const fixtures::TempDir dir;
    dir.make_file(L"Box\\bin\\uninstall.exe");
    dir.make_file(L"Box\\bin\\other.dll");
    dir.make_file(L"Box\\Tessaly.exe");
    // Same name elsewhere in the tree: not the kept file.
    dir.make_file(L"Box\\old\\uninstall.exe");
    const auto kept = canonical_path(dir / L"Box\\bin\\uninstall.exe");
    ASSERT_TRUE(kept);

    const RemovalStatus removed = remove_directory_contents(dir / L"Box", kept);

    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_TRUE(exists(dir / L"Box\\bin\\uninstall.exe"));
    EXPECT_FALSE(exists(dir / L"Box\\bin\\other.dll"));
    EXPECT_FALSE(exists(dir / L"Box\\Tessaly.exe"));
    EXPECT_FALSE(exists(dir / L"Box\\old"));
}

TEST(RemovalWalk, AFileHeldOpenEndsTheWalkAndLeavesTheEntriesAfterIt) {
    const fixtures::TempDir dir;
    for (const wchar_t* name : {L"a.dat", L"b.dat", L"c.dat", L"held.dat", L"d.dat", L"e.dat", L"f.dat"}) {
        dir.make_file(std::wstring(L"Box\\") + name);
    }
    const std::wstring held = dir / L"Box\\held.dat";
    // Open without delete sharing, as a running program holds its files.
    const unique_file holder(
        CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    const auto listing = list_directory(dir / L"Box");
    ASSERT_TRUE(listing);

    const RemovalStatus removed = remove_directory_contents(dir / L"Box", std::nullopt);

    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message, file_error("Cannot remove file", held, removed.error().system_error));
    EXPECT_EQ(removed.error().system_error, system_error_text(ERROR_SHARING_VIOLATION));
    bool after_held = false;
    for (const auto& entry : listing->entries) {
        SCOPED_TRACE(testing::PrintToString(entry.name));
        const bool is_held = entry.name == L"held.dat";
        after_held = after_held || is_held;
        EXPECT_EQ(exists(dir / (L"Box\\" + entry.name)), after_held);
    }
}

TEST(RemovalWalk, AFolderThatCannotBeListedIsAnError) {
    const fixtures::TempDir dir;
    dir.make_file(L"file.txt");
    // A file where a folder is expected cannot be listed.
    const RemovalStatus removed = remove_directory_contents(dir / L"file.txt", std::nullopt);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message,
              file_error("Cannot read directory", dir / L"file.txt", removed.error().system_error));
}

}  // namespace
}  // namespace tessaly
