#include "install/uninstaller.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kUninstaller[] = L"\u5378\u8F7D Tessaly.exe";

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::wstring own_path() {
    wchar_t own[MAX_PATH];
    return std::wstring(own, GetModuleFileNameW(nullptr, own, MAX_PATH));
}

std::vector<std::wstring> names_in(const std::wstring& dir) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().wstring());
    return names;
}

TEST(PlaceUninstaller, CopiesTheRunningInstallerByteForByteOverAReadOnlyOne) {
    const fixtures::TempDir dir;
    std::ofstream(fs::path(dir / kUninstaller)) << "old uninstaller";
    SetFileAttributesW((dir / kUninstaller).c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(place_uninstaller(dir.path()));
    EXPECT_TRUE(read_file(dir / kUninstaller) == read_file(own_path()));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::wstring>{kUninstaller});  // no temporary file left
}

// The copy goes to a name of its own first: when it cannot take the old one's
// place, the old uninstaller stays whole and the temporary file goes.
TEST(PlaceUninstaller, AFailedReplacementLeavesTheEarlierUninstallerWhole) {
    const fixtures::TempDir dir;
    std::ofstream(fs::path(dir / kUninstaller)) << "old uninstaller";
    // Held open without delete sharing, as a running uninstaller holds its file.
    HANDLE held = CreateFileW((dir / kUninstaller).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Status placed = place_uninstaller(dir.path());
    CloseHandle(held);
    ASSERT_FALSE(placed);
    EXPECT_TRUE(placed.error().starts_with("Cannot replace existing uninstaller: " + to_utf8(dir / kUninstaller) + " ("))
        << placed.error();
    EXPECT_EQ(read_file(dir / kUninstaller), "old uninstaller");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::wstring>{kUninstaller});
}

TEST(UninstallEntry, EstimatedSizeIsInKibRoundedUp) {
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {
        {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {std::uint64_t(5) << 40, 0xFFFFFFFF},
    };
    for (const auto& [bytes, kib] : cases) EXPECT_EQ(estimated_size_kib(bytes), kib) << bytes;
}

}  // namespace
}  // namespace tessaly
