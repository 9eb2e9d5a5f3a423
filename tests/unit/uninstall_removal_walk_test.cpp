#include "uninstall/removal_walk.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/directory_listing.h"
#include "platform/error_text.h"
#include "platform/file_identity.h"
#include "platform/long_path.h"
#include "platform/tree_removal.h"
#include "platform/unique_handle.h"
#include "temp_dir.h"
#include "unix_link.h"

namespace tessaly {
namespace {

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Made through the extended-length spelling: a trailing dot or space stays, and
// no length limit applies.
void make_exact_dir(const std::wstring& path) {
    std::wstring made;
    for (std::size_t separator = path.find(L'\\', 3); ; separator = path.find(L'\\', separator + 1)) {
        made = path.substr(0, separator);
        CreateDirectoryW(extended_length_path(made).c_str(), nullptr);
        if (separator == std::wstring::npos) return;
    }
}

void make_exact_file(const std::wstring& path) {
    CloseHandle(CreateFileW(extended_length_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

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

    const RemovalStatus removed = remove_tree(dir / L"Box");

    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_FALSE(exists(dir / L"Box"));
    EXPECT_TRUE(exists(dir.path()));
}

TEST(RemovalWalk, NothingToDoForAMissingFolder) {
    const fixtures::TempDir dir;
    EXPECT_TRUE(remove_tree(dir / L"missing"));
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

TEST(RemovalWalk, GoesOnPastAHeldFileAndKeepsTheMarkerWhileAnythingIsLeft) {
    const fixtures::TempDir dir;
    for (const wchar_t* name : {L".corvel-install", L"a.dat", L"b.dat", L"sub\\held.dat", L"sub\\c.dat", L"d.dat"}) {
        dir.make_file(std::wstring(L"Box\\") + name);
    }
    const std::wstring held = dir / L"Box\\sub\\held.dat";
    // Open without delete sharing, as a running program or a scanner holds a file.
    unique_file holder(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);

    const RemovalStatus removed = remove_directory_contents(dir / L"Box", std::nullopt, L".corvel-install");

    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message, file_error("Cannot remove file", held, removed.error().system_error));
    EXPECT_EQ(removed.error().system_error, system_error_text(ERROR_SHARING_VIOLATION));
    for (const wchar_t* name : {L"a.dat", L"b.dat", L"sub\\c.dat", L"d.dat"}) {
        EXPECT_FALSE(exists(dir / (std::wstring(L"Box\\") + name))) << testing::PrintToString(name);
    }
    EXPECT_TRUE(exists(held));
    EXPECT_TRUE(exists(dir / L"Box\\.corvel-install"));

    // Released, the rest goes, the marker last.
    holder = unique_file();
    EXPECT_TRUE(remove_directory_contents(dir / L"Box", std::nullopt, L".corvel-install"));
    EXPECT_TRUE(list_directory(dir / L"Box")->entries.empty());
}

TEST(RemovalWalk, NeverFollowsALinkOutOfTheTree) {
    const fixtures::TempDir dir;
    dir.make_file(L"outside\\precious.txt");
    dir.make_dir(L"Box\\sub");
    const fixtures::UnixLink link(dir / L"Box\\sub\\junction", "../../outside");
    if (!link.made()) GTEST_SKIP() << "no links here";

    const RemovalStatus removed = remove_directory_contents(dir / L"Box", std::nullopt);

    // Wine cannot remove the link as an entry (Windows can); either way the target stays whole.
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message, file_error("Cannot remove directory", dir / L"Box\\sub\\junction",
                                                  "it is a link that leads outside the folder"));
    EXPECT_TRUE(exists(dir / L"outside\\precious.txt"));
}

// Under Wine a link looks like its target once opened, and deleting through it
// deletes the target: a file, or a folder once it is empty.
TEST(RemovalWalk, LinksToFilesAndFoldersOutsideStayWithTheirTargets) {
    struct Case {
        const char* name;
        const char* target;  // relative to the link's folder
        std::wstring target_file;  // inside the target, or the target itself
        const char* context;
    };
    const Case cases[] = {
        {"link to a file", "../outside/precious.txt", L"outside\\precious.txt", "Cannot remove file"},
        {"link to an empty folder", "../outside/empty", L"outside\\empty", "Cannot remove directory"},
        {"link to a full folder", "../outside/full", L"outside\\full\\keep.txt", "Cannot remove directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::TempDir dir;
        dir.make_file(L"outside\\precious.txt");
        dir.make_dir(L"outside\\empty");
        dir.make_file(L"outside\\full\\keep.txt");
        dir.make_dir(L"Box");
        const fixtures::UnixLink link(dir / L"Box\\link", c.target);
        if (!link.made()) GTEST_SKIP() << "no links here";

        const RemovalStatus removed = remove_directory_contents(dir / L"Box", std::nullopt);
        const RemovalStatus tree = remove_tree(dir / L"Box\\link");

        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error().message,
                  file_error(c.context, dir / L"Box\\link", "it is a link that leads outside the folder"));
        ASSERT_FALSE(tree);
        EXPECT_EQ(tree.error().message,
                  file_error("Cannot remove directory", dir / L"Box\\link", "it is a link that leads outside the folder"));
        EXPECT_TRUE(exists(dir / c.target_file));
    }
}

TEST(RemovalWalk, RemovesNamesEndingInADotOrASpaceAndPathsBeyondMaxPath) {
    const fixtures::TempDir dir;
    std::wstring deep = L"Box\\deep";
    while (deep.size() < 400) deep += L"\\" + std::wstring(60, L'd');
    for (const std::wstring& folder : {std::wstring(L"Box\\dir."), deep}) make_exact_dir(dir / folder);
    const std::wstring files[] = {L"Box\\dot.", L"Box\\space ", L"Box\\dir.\\x", deep + L"\\file.txt"};
    for (const std::wstring& file : files) make_exact_file(dir / file);

    const RemovalStatus removed = remove_directory_contents(dir / L"Box", std::nullopt);

    ASSERT_TRUE(removed) << removed.error().message;
    const auto listing = list_directory(dir / L"Box");
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->entries.empty());
}

TEST(RemovalWalk, TheEntryNamedToGoLastGoesAfterAllOthers) {
    const fixtures::TempDir dir;
    for (const wchar_t* name : {L".corvel-install", L"a.dat", L"b.dat", L"c.dat", L"d.dat"}) {
        dir.make_file(std::wstring(L"Box\\") + name);
    }
    const auto listing = list_directory(dir / L"Box");
    ASSERT_TRUE(listing);
    // Whichever entry is held, every other one goes, and the marker stays.
    for (const auto& entry : listing->entries) {
        if (entry.name == L".corvel-install") continue;
        SCOPED_TRACE(testing::PrintToString(entry.name));
        for (const auto& other : listing->entries) dir.make_file(L"Box\\" + other.name);
        const std::wstring held = dir / (L"Box\\" + entry.name);
        const unique_file holder(
            CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);

        const RemovalStatus removed = remove_directory_contents(dir / L"Box", std::nullopt, L".CORVEL-INSTALL");

        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error().message, file_error("Cannot remove file", held, removed.error().system_error));
        for (const auto& other : listing->entries) {
            EXPECT_EQ(exists(dir / (L"Box\\" + other.name)), other.name == entry.name || other.name == L".corvel-install")
                << testing::PrintToString(other.name);
        }
    }
}

TEST(RemoveDirectoryTree, RemovesAReadOnlyFolderAndNothingBesideIt) {
    const fixtures::TempDir dir;
    dir.make_file(L"Data\\settings.json");
    dir.make_file(L"Data.txt");
    make_readonly(dir / L"Data");

    const RemovalStatus removed = remove_tree(dir / L"Data");

    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_FALSE(exists(dir / L"Data"));
    EXPECT_TRUE(exists(dir / L"Data.txt"));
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
