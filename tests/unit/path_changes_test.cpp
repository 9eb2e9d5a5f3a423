/*
 * Runs clear_readonly_attribute on real files in a temporary folder, checking one by its remaining
 * attributes and the other by deleting it.
 */
#include "platform/path_changes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace tessaly {
namespace {

TEST(ClearReadonlyAttribute, ClearsOnlyTheReadOnlyBit) {
    const fixtures::TempDir dir;
    dir.make_file(L"hidden.txt");
    dir.make_file(L"plain.txt");
    const std::wstring hidden = dir / L"hidden.txt";
    const std::wstring plain = dir / L"plain.txt";
    SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(plain.c_str(), FILE_ATTRIBUTE_READONLY);

    clear_readonly_attribute(hidden);
    clear_readonly_attribute(plain);
    clear_readonly_attribute(dir / L"missing.txt");  // nothing there: ignored

    // Other bits, such as archive, are masked off because the file system may set them itself.
    EXPECT_EQ(GetFileAttributesW(hidden.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              DWORD{FILE_ATTRIBUTE_HIDDEN});
    // DeleteFileW refuses a read-only file, so success shows the bit is gone.
    EXPECT_TRUE(DeleteFileW(plain.c_str()));
}

}  // namespace
}  // namespace tessaly
