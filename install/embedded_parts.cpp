#include "install/embedded_parts.h"

#include <Bra.h>
#include <LzmaDec.h>

#include <cstdint>
#include <cstdlib>

#include "archive/checksum.h"
#include "install/payload_resource.h"
#include "install/uninstaller_resource.h"
#include "platform/resources.h"

namespace tessaly {
namespace {

constexpr std::size_t kSizeBytes = 8;
constexpr std::size_t kChecksumBytes = 4;
constexpr std::size_t kHeaderBytes = kSizeBytes + kChecksumBytes + LZMA_PROPS_SIZE;
// Far beyond any uninstaller: a damaged size must not reserve gigabytes.
constexpr std::uint64_t kLargestUninstaller = 64 * 1024 * 1024;

std::uint64_t little_endian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

// The decoder asks for its probability tables through this.
void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }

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
    const auto* properties = reinterpret_cast<const Byte*>(packed.data() + kSizeBytes + kChecksumBytes);

    // The stream must fill the recorded size exactly, end with its mark at the
    // resource's last byte, and give back the recorded checksum.
    const std::string_view stream = packed.substr(kHeaderBytes);
    std::string bytes(size, '\0');
    SizeT written = size;
    SizeT consumed = stream.size();
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    ISzAlloc allocator{allocate, release};
    const SRes result = LzmaDecode(reinterpret_cast<Byte*>(bytes.data()), &written,
                                   reinterpret_cast<const Byte*>(stream.data()), &consumed, properties,
                                   LZMA_PROPS_SIZE, LZMA_FINISH_END, &status, &allocator);
    if (result != SZ_OK || status != LZMA_STATUS_FINISHED_WITH_MARK || written != size || consumed != stream.size()) {
        return failure("Invalid embedded uninstaller: damaged");
    }
    UInt32 converter_state = 0;
    x86_Convert_Init(converter_state);
    x86_Convert(reinterpret_cast<Byte*>(bytes.data()), bytes.size(), 0, &converter_state, 0);
    if (crc32_update(0, bytes.data(), bytes.size()) != checksum) return failure("Invalid embedded uninstaller: damaged");
    return bytes;
}

}  // namespace tessaly
