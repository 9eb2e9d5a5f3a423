// libFuzzer target for the solid payload's index reader and block decoder: any
// bytes as a payload. An index that opens must describe entries that lie one
// after another inside its blocks; every name goes through the entry-name
// rule; every block that is not too large is decoded beside the block before
// it (its prefix), and a decoded block must fill exactly the size the index
// gives it; an entry whose blocks all decode is checked against its CRC-32
// both whole and joined from its parts, which must agree. Built natively
// with clang (tools/fuzz).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/checksum.h"
#include "archive/enclosed_name.h"
#include "archive/solid_archive.h"
#include "platform/text.h"

namespace {

// Blocks larger than this are not decoded, so that a run stays quick.
constexpr std::size_t kMaxDecodedBlock = 4 << 20;

void check_layout(const tessaly::SolidArchive& archive) {
    std::uint64_t position = 0;
    for (std::size_t i = 0; i < archive.size(); ++i) {
        const tessaly::SolidEntry& entry = archive.entry(i);
        if (entry.position != position) __builtin_trap();
        position += entry.uncompressed_size;
    }
    std::uint64_t decoded = 0;
    for (std::size_t i = 0; i < archive.block_count(); ++i) decoded += archive.block_output_size(i);
    if (decoded != position) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto archive = tessaly::SolidArchive::open(bytes);
    if (!archive) return 0;
    check_layout(*archive);
    for (std::size_t i = 0; i < archive->size(); ++i) {
        (void)tessaly::enclosed_relative_path(tessaly::to_utf16(archive->entry(i).name));
    }

    // The decoded stream as far as its blocks decode, block by block, each beside the one before it.
    tessaly::BlockDecoder decoder;
    std::string stream;
    std::string previous;
    for (std::size_t i = 0; i < archive->block_count(); ++i) {
        const std::size_t output = archive->block_output_size(i);
        if (output > kMaxDecodedBlock) break;
        std::string block(output, '\0');
        if (!decoder.decode(*archive, i, previous, block.data())) break;
        stream += block;
        previous = std::move(block);
    }
    const std::uint32_t block_size = archive->block_size();
    for (std::size_t i = 0; i < archive->size(); ++i) {
        const tessaly::SolidEntry& entry = archive->entry(i);
        if (entry.position + entry.uncompressed_size > stream.size()) break;
        const std::string_view whole = std::string_view(stream).substr(entry.position, entry.uncompressed_size);
        // Its part in each block checked apart and joined (crc32_append, as segments are joined).
        std::uint32_t joined = 0;
        for (std::uint64_t at = entry.position; at < entry.position + entry.uncompressed_size;) {
            const std::uint64_t block_end = (at / block_size + 1) * block_size;
            const std::uint64_t end = std::min<std::uint64_t>(block_end, entry.position + entry.uncompressed_size);
            const std::string_view part = std::string_view(stream).substr(at, end - at);
            joined = tessaly::crc32_append(joined, tessaly::crc32_update(0, part.data(), part.size()),
                                           static_cast<std::uint32_t>(part.size()));
            at = end;
        }
        if (joined != tessaly::crc32_update(0, whole.data(), whole.size())) __builtin_trap();
    }
    return 0;
}
