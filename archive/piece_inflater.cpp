#include "archive/piece_inflater.h"

#include <libdeflate.h>

#include <algorithm>

#include "archive/checksum.h"

namespace tessaly {
namespace {

// A final block of fixed Huffman codes that holds only its end. A segment that
// ends at a full flush ends between two blocks on a byte boundary: with this
// after it, it is a whole deflate stream.
constexpr std::string_view kEmptyFinalBlock("\x03\x00", 2);

}  // namespace

void PieceInflater::FreeDecompressor::operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
}

PieceInflater::PieceInflater() = default;
PieceInflater::~PieceInflater() = default;

Result<std::uint32_t> PieceInflater::read_segment(const ZipEntry& entry, std::size_t index, char* out) {
    const std::size_t size = segment_output_size(entry, index);
    if (index + 1 == entry.segments.size()) return inflate(entry.segments[index], size, out, true);
    segment_.assign(entry.segments[index]);
    segment_ += kEmptyFinalBlock;
    return inflate(segment_, size, out, true);
}

Result<std::uint32_t> PieceInflater::read_whole(const ZipEntry& entry, std::string_view data, char* out) {
    const auto size = static_cast<std::size_t>(entry.uncompressed_size);
    if (entry.method == kMethodDeflate) return inflate(data, size, out, false);
    std::copy(data.begin(), data.end(), out);  // a stored entry's sizes are equal
    return crc32_update(0, out, size);
}

// `to_the_end`: the stream must end at the last compressed byte, as a segment's
// does; a whole entry's data may go on after its final block.
Result<std::uint32_t> PieceInflater::inflate(std::string_view compressed, std::size_t size, char* out,
                                             bool to_the_end) {
    if (!decompressor_) {
        decompressor_.reset(libdeflate_alloc_decompressor());
        if (!decompressor_) return failure("not enough memory to inflate");
    }
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor_.get(), compressed.data(), compressed.size(), out, size, &consumed, &produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) return failure("entry is larger than its recorded size");
    if (result != LIBDEFLATE_SUCCESS || (to_the_end && consumed != compressed.size())) {
        return failure("invalid compressed data");
    }
    if (produced != size) return failure("entry is smaller than its recorded size");
    return crc32_update(0, out, size);
}

}  // namespace tessaly
