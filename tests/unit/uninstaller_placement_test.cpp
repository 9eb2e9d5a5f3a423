#include "install/uninstaller_placement.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "install/embedded_parts.h"
#include "platform/text.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kUninstaller[] = L"\u5378\u8F7D Tessaly.exe";
constexpr std::string_view kNewUninstaller = "MZ the uninstaller's bytes";

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::vector<std::wstring> names_in(const std::wstring& dir) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().wstring());
    return names;
}

TEST(PlaceUninstaller, WritesTheBytesOverAReadOnlyOneWithoutOtherStreams) {
    const fixtures::TempDir dir;
    std::ofstream(fs::path(dir / kUninstaller)) << "old uninstaller";
    SetFileAttributesW((dir / kUninstaller).c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(place_uninstaller(dir.path(), kNewUninstaller));
    EXPECT_EQ(read_file(dir / kUninstaller), kNewUninstaller);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::wstring>{kUninstaller});  // no temporary file left
}

// The bytes go to a name of their own first: when they cannot take the old
// one's place, the old uninstaller stays whole and the temporary file goes.
TEST(PlaceUninstaller, AFailedReplacementLeavesTheEarlierUninstallerWhole) {
    const fixtures::TempDir dir;
    std::ofstream(fs::path(dir / kUninstaller)) << "old uninstaller";
    // Held open without delete sharing, as a running uninstaller holds its file.
    HANDLE held = CreateFileW((dir / kUninstaller).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Status placed = place_uninstaller(dir.path(), kNewUninstaller);
    CloseHandle(held);
    ASSERT_FALSE(placed);
    EXPECT_TRUE(placed.error().starts_with("Cannot replace existing uninstaller: " + to_utf8(dir / kUninstaller) + " ("))
        << placed.error();
    EXPECT_EQ(read_file(dir / kUninstaller), "old uninstaller");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::wstring>{kUninstaller});
}

// A small real executable and its resource as the build packs it, both beside
// the test binary (tests/unit/CMakeLists.txt).
std::string fixture(const wchar_t* name) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return read_file(fs::path(exe).parent_path() / "archives" / name);
}

std::string with_size(std::string resource, std::uint64_t size) {
    for (int i = 0; i < 8; ++i) resource[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return resource;
}

std::string with_byte_flipped(std::string resource, std::size_t at) {
    resource[at] ^= 0x40;
    return resource;
}

TEST(UnpackUninstaller, GivesTheExecutableBackAndRefusesADamagedResource) {
    const std::string exe = fixture(L"echo_args.exe");
    const std::string whole = fixture(L"echo_args.packed");
    ASSERT_GT(exe.size(), 10'000u);
    ASSERT_LT(whole.size(), exe.size());
    struct Case {
        const char* what;
        std::string resource;
        const char* message;  // nullptr: unpacks to exe
    };
    const Case cases[] = {
        {"whole", whole, nullptr},
        {"shorter than its header", whole.substr(0, 11), "Invalid embedded uninstaller: too short"},
        {"recorded size too small", with_size(whole, exe.size() - 1), "Invalid embedded uninstaller: damaged"},
        {"recorded size too large", with_size(whole, exe.size() + 1), "Invalid embedded uninstaller: damaged"},
        {"absurd recorded size", with_size(whole, std::uint64_t(1) << 40), "Invalid embedded uninstaller: too large"},
        {"cut stream", whole.substr(0, whole.size() - 10), "Invalid embedded uninstaller: damaged"},
        {"trailing bytes", whole + "junk", "Invalid embedded uninstaller: damaged"},
        {"recorded checksum", with_byte_flipped(whole, 9), "Invalid embedded uninstaller: damaged"},
        {"stream's first byte", with_byte_flipped(whole, 12), "Invalid embedded uninstaller: damaged"},
        {"stream", with_byte_flipped(whole, whole.size() / 2), "Invalid embedded uninstaller: damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto unpacked = unpack_uninstaller(c.resource);
        if (!c.message) {
            ASSERT_TRUE(unpacked) << unpacked.error();
            EXPECT_TRUE(*unpacked == exe);
        } else {
            ASSERT_FALSE(unpacked);
            EXPECT_EQ(unpacked.error(), c.message);
        }
    }
}

// The test program is built like the uninstaller: no payload, so nothing to install.
TEST(EmbeddedParts, AProgramWithoutPayloadCarriesNoUninstallerEither) {
    EXPECT_FALSE(has_embedded_payload());
    const auto uninstaller = embedded_uninstaller();
    ASSERT_FALSE(uninstaller);
    EXPECT_EQ(uninstaller.error(), "Invalid embedded uninstaller: the installer carries no uninstaller");
}

}  // namespace
}  // namespace tessaly
