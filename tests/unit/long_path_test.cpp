#include "platform/long_path.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

TEST(ExtendedLengthPath, SpellsFullPathsVerbatimAndLeavesTheRest) {
    const struct {
        std::wstring path;
        std::wstring expected;
    } cases[] = {
        {L"C:\\Games\\dot.", L"\\\\?\\C:\\Games\\dot."},
        {L"c:/Games/x", L"\\\\?\\c:\\Games\\x"},
        {L"\\\\server\\share\\Games", L"\\\\?\\UNC\\server\\share\\Games"},
        {L"\\\\?\\C:\\Games", L"\\\\?\\C:\\Games"},
        {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
        {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
        {L"Games\\x", L"Games\\x"},
        {L"C:Games", L"C:Games"},
        {L"\\Games", L"\\Games"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.path));
        EXPECT_EQ(extended_length_path(c.path), c.expected);
    }
}

TEST(ExtendedLengthPath, ReachesNamesThatPlainPathsCannot) {
    const fixtures::TempDir dir;
    // Folders past MAX_PATH, and a file whose name ends in a dot.
    std::vector<std::wstring> folders;
    // Each round adds 41 characters, so a start of 50 takes 7 rounds to reach 337.
    // CreateDirectoryW makes one level at a time, hence a call for each.
    for (std::wstring folder = dir.path(); folder.size() < 300;) {
        folder += L"\\" + std::wstring(40, L'd');
        folders.push_back(extended_length_path(folder));
        ASSERT_TRUE(CreateDirectoryW(folders.back().c_str(), nullptr)) << GetLastError();
    }
    const std::wstring file = folders.back() + L"\\ends with dot.";
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
    // The handle shares nothing, so the file could not be deleted while it is open.
    CloseHandle(handle);

    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileW(file.c_str()));
    // Deepest first, since RemoveDirectoryW refuses a folder that is not empty.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) RemoveDirectoryW(folder->c_str());
}

}  // namespace
}  // namespace tessaly
