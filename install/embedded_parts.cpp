#include "install/embedded_parts.h"

#include <zlib.h>

#include <cstdint>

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
    if (packed.size() < kSizeBytes) return failure("Invalid embedded uninstaller: too short");
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < kSizeBytes; ++i) size |= std::uint64_t(byte_at(packed, i)) << (8 * i);
    if (size > kLargestUninstaller) return failure("Invalid embedded uninstaller: too large");

    // zlib, already in the program for payload entries that inflate as one
    // stream, checks the header and the Adler-32 too. The stream must fill the
    // recorded size exactly and end at the resource's last byte.
    const std::string_view stream = packed.substr(kSizeBytes);
    std::string bytes(size, '\0');
    uLongf written = static_cast<uLongf>(size);
    uLong consumed = static_cast<uLong>(stream.size());
    const int status = uncompress2(reinterpret_cast<Bytef*>(bytes.data()), &written,
                                   reinterpret_cast<const Bytef*>(stream.data()), &consumed);
    if (status != Z_OK || written != size || consumed != stream.size()) {
        return failure("Invalid embedded uninstaller: damaged");
    }
    return bytes;
}

}  // namespace tessaly
