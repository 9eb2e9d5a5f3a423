/*
 * Checks when two paths count as the same place. If both exist, what they open decides, so
 * different spellings can match. If one is missing, they are compared as written, by component and
 * with case. File identity, canonical paths and the prefix test on components are checked
 * alongside.
 */
#include "paths/same_location.h"

#include <gtest/gtest.h>

#include "platform/file_identity.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

TEST(SameLocation, ComparesExistingPathsByWhatTheyOpen) {
    const fixtures::TempDir dir;
    dir.make_file(L"Box\\Tessaly.exe");
    const std::wstring file = dir / L"Box\\Tessaly.exe";
    const std::wstring with_dot = dir.path() + L"\\Box\\.\\Tessaly.exe";
    const std::wstring upper_case = dir.path() + L"\\BOX\\TESSALY.EXE";

    EXPECT_TRUE(same_location(file, with_dot));
    // Both exist, so the file system's own spelling decides, not the letters typed.
    EXPECT_TRUE(same_location(file, upper_case));
    EXPECT_FALSE(same_location(file, dir / L"Box"));
    EXPECT_EQ(file_identity(file), file_identity(upper_case));
    EXPECT_NE(file_identity(file), file_identity(dir / L"Box"));
}

TEST(SameLocation, ComparesMissingPathsAsWrittenComponentByComponent) {
    struct Case {
        std::wstring a;
        std::wstring b;
        bool expected;
    };
    // These rows need paths that do not exist, or the file system would decide. Doubled, forward
    // and trailing separators and a `.` component make no difference.
    const Case cases[] = {
        {L"Q:\\Missing\\Box", L"Q:\\Missing\\Box", true},
        {L"Q:\\Missing\\\\Box\\", L"Q:/Missing/./Box", true},
        {L"Q:\\Missing\\Box", L"Q:\\missing\\box", false},  // case matters
        {L"Q:\\Missing\\Box", L"Q:\\Missing", false},
        {L"Q:\\Missing\\Box", L"Q:\\Missing\\Box\\Sub", false},
    };
    for (const Case& c : cases) {
        // The row number is a pointer difference, which works because `c` refers into `cases`; a
        // copy would break it.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(same_location(c.a, c.b), c.expected);
    }
}

TEST(SameLocation, OneMissingSideComparesAsWritten) {
    const fixtures::TempDir dir;
    dir.make_dir(L"Box");
    EXPECT_FALSE(same_location(dir / L"Box", dir / L"Box\\missing"));
    EXPECT_FALSE(canonical_path(dir / L"Box\\missing").has_value());
    // Cut at the NUL, this would name an existing folder, so it must be refused.
    EXPECT_FALSE(canonical_path(std::wstring(L"C:\\windows\0x", 13)).has_value());
}

TEST(StartsWithComponents, NeedsWholeComponents) {
    EXPECT_TRUE(starts_with_components(L"\\\\?\\C:\\Box\\a.exe", L"\\\\?\\C:\\Box"));
    EXPECT_TRUE(starts_with_components(L"\\\\?\\C:\\Box", L"\\\\?\\C:\\Box\\"));
    // A plain string prefix test would accept `Boxes` here.
    EXPECT_FALSE(starts_with_components(L"\\\\?\\C:\\Boxes\\a.exe", L"\\\\?\\C:\\Box"));
    EXPECT_FALSE(starts_with_components(L"\\\\?\\C:\\box\\a.exe", L"\\\\?\\C:\\Box"));
}

}  // namespace
}  // namespace tessaly
