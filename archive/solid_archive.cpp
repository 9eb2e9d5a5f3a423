/*
 * Turns the bytes of a solid payload into a checked index, then decodes its blocks one at a time
 * with zstd. Opening verifies the header and the index checksum first, then walks the block sizes
 * and the entries in a single forward pass, so each check relies on those before it. Block
 * contents are not looked at until BlockDecoder::decode, which holds each block to the size worked
 * out from the index. Blocks are kept as views into the caller's bytes, which must therefore
 * outlive the archive.
 */
#include "archive/solid_archive.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_findFrameCompressedSize, ZSTD_getFrameContentSize
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>

#include "archive/checksum.h"
#include "archive/zip_reader.h"  // names_a_folder

namespace tessaly {
namespace {

constexpr std::size_t kHeaderSize = kSolidMagic.size() + 4 + 4;
constexpr std::size_t kIndexFixedSize = 4 + 4 + 4;
// The part of an entry before its name, 22 bytes, and so the least an entry can take.
constexpr std::size_t kEntryFixedSize = 8 + 4 + 4 + 4 + 2;

// Reads little-endian numbers from the front of a byte range, and says when
// the range has run out.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool has(std::size_t count) const { return bytes_.size() >= count; }
    std::size_t left() const { return bytes_.size(); }

    // The caller checks has(width) first, since nothing here tests the range; width is at most 8.
    // The bytes 34 12 (hex) give 0x1234. The cast to unsigned char keeps a byte of 0x80 or more
    // from being sign-extended over the higher bits.
    std::uint64_t number(std::size_t width) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t(static_cast<unsigned char>(bytes_[i])) << (8 * i);
        bytes_.remove_prefix(width);
        return value;
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
    // Needs has(count) beforehand too: remove_prefix is undefined past the end. The result is a
    // view, not a copy.
    std::string_view take(std::size_t count) {
        const std::string_view taken = bytes_.substr(0, count);
        bytes_.remove_prefix(count);
        return taken;
    }

private:
    std::string_view bytes_;
};

Result<std::string_view> checked_index(std::string_view bytes) {
    if (!looks_solid(bytes)) return failure("not a solid payload");
    Reader header(bytes.substr(kSolidMagic.size()));
    if (!header.has(8)) return failure("index is truncated");
    const std::uint32_t index_size = header.u32();
    const std::uint32_t index_crc = header.u32();
    // The magic and the eight bytes after it are known to be present, so the subtraction cannot
    // wrap.
    if (index_size > bytes.size() - kHeaderSize) return failure("index is truncated");
    const std::string_view index = bytes.substr(kHeaderSize, index_size);
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION  // a fuzzer's changes would rarely get past the checksum
    if (crc32_update(0, index.data(), index.size()) != index_crc) return failure("index is damaged (its checksum differs)");
#else
    (void)index_crc;
#endif
    return index;
}

}  // namespace

Result<SolidArchive> SolidArchive::open(std::string_view bytes) {
    auto index_bytes = checked_index(bytes);
    if (!index_bytes) return failure(index_bytes.error());
    Reader index(*index_bytes);
    if (!index.has(kIndexFixedSize)) return failure("index is truncated");
    SolidArchive archive;
    archive.block_size_ = index.u32();
    const std::uint32_t block_count = index.u32();
    const std::uint32_t entry_count = index.u32();
    // Zero is refused here because the block size is a divisor further down.
    if (archive.block_size_ == 0 || archive.block_size_ > kLargestSolidBlock) {
        return failure("block size " + std::to_string(archive.block_size_) + " is out of range");
    }
    // Each count is checked against the bytes it needs before anything is reserved.
    if (block_count > index.left() / 4) return failure("index is truncated (block count " + std::to_string(block_count) + ")");

    // The index stores no block offsets: each block begins where the sizes before it add up to.
    std::string_view data = bytes.substr(kHeaderSize + index_bytes->size());
    archive.blocks_.reserve(block_count);
    for (std::uint32_t i = 0; i < block_count; ++i) {
        const std::uint32_t size = index.u32();
        if (size > data.size()) return failure("block " + std::to_string(i) + " lies outside the archive");
        archive.blocks_.push_back(data.substr(0, size));
        data.remove_prefix(size);
    }
    if (!data.empty()) return failure("data follows the last block");

    // Dividing avoids a product that could overflow. With 50 bytes left, at most 2 entries pass.
    // Names take more room still, so the loop checks the range again for each entry.
    if (entry_count > index.left() / kEntryFixedSize) {
        return failure("index is truncated (entry count " + std::to_string(entry_count) + ")");
    }
    // Every entry starts where the one before it ends, inside the blocks.
    const std::uint64_t capacity = std::uint64_t{block_count} * archive.block_size_;
    std::uint64_t position = 0;
    archive.entries_.reserve(entry_count);
    for (std::uint32_t i = 0; i < entry_count; ++i) {
        if (!index.has(kEntryFixedSize)) return failure("index is truncated");
        SolidEntry entry;
        entry.uncompressed_size = index.number(8);
        entry.crc32 = index.u32();
        const std::uint32_t block = index.u32();
        const std::uint32_t offset = index.u32();
        const auto name_size = static_cast<std::size_t>(index.number(2));
        if (!index.has(name_size)) return failure("index is truncated");
        entry.name = std::string(index.take(name_size));
        if (entry.name.empty()) return failure("entry " + std::to_string(i) + " has no name");
        // Block and offset must restate the running position in its one valid form. With blocks of
        // 100 bytes, position 250 is block 2, offset 50; block 1, offset 150 is refused although
        // it gives the same sum.
        if (offset >= archive.block_size_ || std::uint64_t{block} * archive.block_size_ + offset != position) {
            return failure("entry does not start where the one before it ends: " + entry.name);
        }
        // Position never exceeds capacity, so the subtraction is exact, whereas adding a 64-bit
        // size to position could wrap.
        if (entry.uncompressed_size > capacity - position) return failure("entry lies outside the blocks: " + entry.name);
        if (names_a_folder(entry.name) && entry.uncompressed_size != 0) return failure("folder entry has data: " + entry.name);
        entry.position = position;
        position += entry.uncompressed_size;
        archive.entries_.push_back(std::move(entry));
    }
    if (index.left() != 0) return failure("index has bytes after its last entry");
    // The blocks hold the entries' bytes and no more: only the last may be short.
    const std::uint64_t needed = (position + archive.block_size_ - 1) / archive.block_size_;
    // Rounded up: 250 bytes in blocks of 100 need 3 blocks, and 2 or 4 are refused. An archive
    // without entries must have no blocks. This also means every block has at least one byte to
    // decode.
    if (needed != block_count) return failure("block count does not match the entries' sizes");
    archive.total_size_ = position;
    return archive;
}

// Index must be below block_count(), or the subtraction would wrap. For 250 bytes in blocks of
// 100, block 2 yields 50.
std::size_t SolidArchive::block_output_size(std::size_t index) const {
    const std::uint64_t start = std::uint64_t{index} * block_size_;
    return static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, total_size_ - start));
}

// Defined here so that the header needs no zstd types. Creating the context may give null, which
// decode reports, as a constructor has no Status to return.
struct BlockDecoder::Context {
    struct Free {
        void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
    };
    std::unique_ptr<ZSTD_DCtx, Free> zstd{ZSTD_createDCtx()};
};

BlockDecoder::BlockDecoder() : context_(std::make_unique<Context>()) {}
// Must stand where Context is complete, because the unique_ptr deletes it.
BlockDecoder::~BlockDecoder() = default;

// The prefix is referenced, not copied, so it must stay unchanged throughout the call and `out`
// must be a separate buffer.
Status BlockDecoder::decode(const SolidArchive& archive, std::size_t index, std::string_view prefix, char* out) {
    if (!context_->zstd) return failure("not enough memory to decode a block");
    const std::string_view block = archive.block_data(index);
    const std::size_t expected = archive.block_output_size(index);
    // One whole frame that says it decodes to exactly the block's size, and does.
    if (ZSTD_findFrameCompressedSize(block.data(), block.size()) != block.size()) return failure("damaged block");
    // zstd answers an unknown or unreadable size with values near the 64-bit maximum, so a frame
    // that records no size is refused here as well.
    if (ZSTD_getFrameContentSize(block.data(), block.size()) != expected) {
        return failure("block decodes to another size than the index says");
    }
    // Referenced for this one frame only; an empty prefix clears the last one.
    if (ZSTD_isError(ZSTD_DCtx_refPrefix(context_->zstd.get(), prefix.data(), prefix.size()))) {
        return failure("not enough memory to decode a block");
    }
    const std::size_t decoded = ZSTD_decompressDCtx(context_->zstd.get(), out, expected, block.data(), block.size());
    // Comes before the size comparison because zstd returns errors as very large sizes. A frame
    // that outgrows `expected` stops at that limit and gets the size message instead of the damage
    // one.
    if (ZSTD_isError(decoded)) {
        return failure(ZSTD_getErrorCode(decoded) == ZSTD_error_dstSize_tooSmall
                           ? "block decodes to another size than the index says"
                           : "damaged block");
    }
    if (decoded != expected) return failure("block decodes to another size than the index says");
    return {};
}

}  // namespace tessaly
