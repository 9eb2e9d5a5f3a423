/*
 * Checks that path_kind tells a path with nothing there from one the system could not examine.
 * Files, folders, a looping link and a locked folder are set up on disk, and failures are compared
 * by the system's own error text.
 */
#include "platform/path_queries.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "locked_folder.h"
#include "platform/error_text.h"
#include "temp_dir.h"
#include "unix_link.h"

namespace tessaly {
namespace {

TEST(PathKind, MissingOnlyWhenTheSystemSaysNothingIsThere) {
    const fixtures::TempDir dir;
    dir.make_file(L"file.txt");
    dir.make_dir(L"folder");
    const fixtures::UnixLink loop(dir / L"loop", "loop");
    struct Case {
        const char* name;
        std::wstring path;
        Result<PathKind> expected;
    };
    // A missing parent or a file used as a folder still counts as Missing; an invalid name or
    // unresolvable link is an error.
    const Case cases[] = {
        {"file", dir / L"file.txt", PathKind::File},
        {"folder", dir / L"folder", PathKind::Directory},
        {"nothing there", dir / L"missing", PathKind::Missing},
        {"no folder on the way", dir / L"missing\\inner", PathKind::Missing},
        {"a file on the way", dir / L"file.txt\\inner", PathKind::Missing},
        {"a name the system cannot take", dir / L"a<b", failure(system_error_text(ERROR_INVALID_NAME))},
        {"a link that leads to itself", dir / L"loop", failure(system_error_text(ERROR_CANT_RESOLVE_FILENAME))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the link nothing would exist at this path, and the result would be Missing
        // instead of the expected error.
        if (c.path == dir / L"loop" && !loop.made()) continue;
        EXPECT_EQ(path_kind(c.path), c.expected);
    }
}

TEST(PathKind, AFolderThatCannotBeEnteredIsNotMissing) {
    if (!fixtures::LockedFolder::denial_expected()) GTEST_SKIP() << fixtures::LockedFolder::kRunBy;
    const fixtures::TempDir dir;
    dir.make_dir(L"locked\\inner");
    const fixtures::LockedFolder locked(dir / L"locked");
    // If the lock did not take hold, the inner folder would simply be found.
    ASSERT_TRUE(locked.locked());

    const Result<PathKind> kind = path_kind(dir / L"locked\\inner");

    EXPECT_EQ(kind, Result<PathKind>(failure(system_error_text(ERROR_ACCESS_DENIED))));
}

}  // namespace
}  // namespace tessaly
