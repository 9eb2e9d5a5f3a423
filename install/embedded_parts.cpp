#include "install/embedded_parts.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "install/deflate_decoder.h"
#include "install/payload_resource.h"
#include "install/uninstaller_resource.h"
#include "platform/resources.h"

namespace tessaly {
namespace {

constexpr std::size_t kSizeBytes = 8;
// Far beyond any uninstaller: a damaged size must not reserve gigabytes.
constexpr std::uint64_t kLargestUninstaller = 64 * 1024 * 1024;

unsigned byte_at(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

}  // namespace

bool has_embedded_payload() { return embedded_data(IDR_PAYLOAD).has_value(); }

Result<std::string> embedded_uninstaller() {
    const auto packed = embedded_data(IDR_UNINSTALLER);
    if (!packed) return failure("Invalid embedded uninstaller: the installer carries no uninstaller");
    return inflate_uninstaller(*packed);
}

Result<std::string> inflate_uninstaller(std::string_view packed) {
    // The size, the zlib header (deflate, no preset dictionary), the stream, its Adler-32.
    if (packed.size() < kSizeBytes + 2 + 4) return failure("Invalid embedded uninstaller: too short");
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < kSizeBytes; ++i) size |= std::uint64_t(byte_at(packed, i)) << (8 * i);
    if (size > kLargestUninstaller) return failure("Invalid embedded uninstaller: too large");
    const unsigned header = byte_at(packed, kSizeBytes) << 8 | byte_at(packed, kSizeBytes + 1);
    if ((header & 0x0F00) != 0x0800 || header % 31 != 0 || (header & 0x20)) {
        return failure("Invalid embedded uninstaller: damaged");
    }

    // The installer's own decoder, already in the program for the payload.
    const std::string_view stream = packed.substr(kSizeBytes + 2, packed.size() - kSizeBytes - 2 - 4);
    DeflateDecoder decoder(stream, size);
    std::string bytes;
    bytes.reserve(size);
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const auto count = decoder.read(chunk.data(), chunk.size());
        if (!count || bytes.size() + *count > size) return failure("Invalid embedded uninstaller: damaged");
        if (*count == 0) break;
        bytes.append(chunk.data(), *count);
    }
    std::uint32_t checksum = 0;
    for (std::size_t i = packed.size() - 4; i < packed.size(); ++i) checksum = checksum << 8 | byte_at(packed, i);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    if (bytes.size() != size || adler32(adler32(0, nullptr, 0), data, static_cast<uInt>(size)) != checksum) {
        return failure("Invalid embedded uninstaller: damaged");
    }
    return bytes;
}

}  // namespace tessaly
