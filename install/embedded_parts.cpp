/*
 * Looks up resources in the running executable and turns the packed uninstaller back into its
 * bytes. The resource found goes straight to the unpacking, which reads a 12-byte header, inflates
 * the rest in one call and returns the bytes only when both lengths and the checksum agree. A
 * failure at any step returns an error and no partial output.
 */
#include "install/embedded_parts.h"

#include <libdeflate.h>

#include <cstdint>
#include <memory>

#include "archive/checksum.h"
#include "install/payload_resource.h"
#include "install/uninstaller_resource.h"
#include "platform/resources.h"

namespace tessaly {
namespace {

constexpr std::size_t kSizeBytes = 8;
constexpr std::size_t kChecksumBytes = 4;
constexpr std::size_t kHeaderBytes = kSizeBytes + kChecksumBytes;
// Far beyond any uninstaller: a damaged size must not reserve gigabytes.
constexpr std::uint64_t kLargestUninstaller = 64 * 1024 * 1024;

// The first byte is the lowest: the bytes 1 and 2 give 1 + 2 * 256 = 513. The view may hold at
// most 8 bytes, since a ninth would be shifted by the full width of the value.
std::uint64_t little_endian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

// Lets the unique_ptr below release the decompressor on each return path.
struct FreeDecompressor {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

}  // namespace

bool has_embedded_payload() { return embedded_data(IDR_PAYLOAD).has_value(); }

Result<std::string> embedded_uninstaller() {
    const auto packed = embedded_data(IDR_UNINSTALLER);
    if (!packed) return failure("Invalid embedded uninstaller: the installer carries no uninstaller");
    return unpack_uninstaller(*packed);
}

Result<std::string> unpack_uninstaller(std::string_view packed) {
    if (packed.size() < kHeaderBytes) return failure("Invalid embedded uninstaller: too short");
    const std::uint64_t size = little_endian(packed.substr(0, kSizeBytes));
    if (size > kLargestUninstaller) return failure("Invalid embedded uninstaller: too large");
    const auto checksum = static_cast<std::uint32_t>(little_endian(packed.substr(kSizeBytes, kChecksumBytes)));

    // The stream must fill the recorded size exactly, end at the resource's last
    // byte, and give back the recorded checksum.
    const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) return failure("Invalid embedded uninstaller: not enough memory to unpack it");
    const std::string_view stream = packed.substr(kHeaderBytes);
    std::string bytes(size, '\0');
    std::size_t consumed = 0;
    std::size_t written = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor.get(), stream.data(), stream.size(), bytes.data(), bytes.size(), &consumed, &written);
    // libdeflate also reports success when the output is shorter than the buffer or when bytes
    // follow the final block, so both counts are compared as well as the result.
    if (result != LIBDEFLATE_SUCCESS || written != size || consumed != stream.size()) {
        return failure("Invalid embedded uninstaller: damaged");
    }
    if (crc32_update(0, bytes.data(), bytes.size()) != checksum) return failure("Invalid embedded uninstaller: damaged");
    return bytes;
}

}  // namespace tessaly
