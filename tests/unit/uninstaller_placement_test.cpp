#include "install/uninstaller_placement.h"

#include <windows.h>
#include <zlib.h>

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

// The installer's resource: the size (8 bytes, little-endian), then a zlib stream.
std::string packed(std::string_view bytes, std::uint64_t recorded_size) {
    std::string out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((recorded_size >> (8 * i)) & 0xFF));
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string stream(size, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), 9);
    stream.resize(size);
    return out + stream;
}

TEST(InflateUninstaller, GivesTheBytesBackAndRefusesADamagedResource) {
    const std::string exe(200'000, 'x');
    std::string flipped = packed(exe, exe.size());
    flipped[flipped.size() - 2] ^= 0x40;  // the stream's Adler-32 no longer matches
    const std::string whole = packed(exe, exe.size());
    struct Case {
        const char* what;
        std::string resource;
        const char* message;  // nullptr: inflates to exe
    };
    const Case cases[] = {
        {"whole", whole, nullptr},
        {"shorter than its size", whole.substr(0, 7), "Invalid embedded uninstaller: too short"},
        {"recorded size too small", packed(exe, exe.size() - 1), "Invalid embedded uninstaller: damaged"},
        {"recorded size too large", packed(exe, exe.size() + 1), "Invalid embedded uninstaller: damaged"},
        {"absurd recorded size", packed(exe, std::uint64_t(1) << 40), "Invalid embedded uninstaller: too large"},
        {"cut stream", whole.substr(0, whole.size() - 10), "Invalid embedded uninstaller: damaged"},
        {"trailing bytes", whole + "junk", "Invalid embedded uninstaller: damaged"},
        {"checksum", flipped, "Invalid embedded uninstaller: damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto inflated = inflate_uninstaller(c.resource);
        if (!c.message) {
            ASSERT_TRUE(inflated) << inflated.error();
            EXPECT_TRUE(*inflated == exe);
        } else {
            ASSERT_FALSE(inflated);
            EXPECT_EQ(inflated.error(), c.message);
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
