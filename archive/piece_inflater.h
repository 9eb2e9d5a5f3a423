#pragma once
// Inflates, with libdeflate, the pieces of an archive that inflate on their
// own, each whole into a buffer of its decompressed size: a segment of an
// entry with a segment list, or a small entry. Any thread may inflate such a
// piece, each with an inflater of its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive/zip_reader.h"
#include "platform/result.h"

struct libdeflate_decompressor;

namespace tessaly {

class PieceInflater {
public:
    PieceInflater();
    ~PieceInflater();
    PieceInflater(const PieceInflater&) = delete;
    PieceInflater& operator=(const PieceInflater&) = delete;

    // Inflates segment `index` of an entry with a segment list into `out`,
    // which has room for its decompressed size (segment_output_size), and
    // answers the CRC-32 of those bytes. Fails unless the segment inflates on
    // its own to exactly that size, ending where a flush (the last segment:
    // its final block) ends, at its last byte.
    Result<std::uint32_t> read_segment(const ZipEntry& entry, std::size_t index, char* out);

    // Inflates (or copies) a whole entry, whose data (entry_data) is `data`,
    // into `out`, which has room for its recorded size, and answers the CRC-32
    // of its bytes. Fails unless it inflates to exactly that size.
    Result<std::uint32_t> read_whole(const ZipEntry& entry, std::string_view data, char* out);

private:
    Result<std::uint32_t> inflate(std::string_view compressed, std::size_t size, char* out, bool to_the_end);

    struct FreeDecompressor {
        void operator()(libdeflate_decompressor* decompressor) const;
    };
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor_;
    std::string segment_;  // a segment that ends at a flush, made a whole stream
};

}  // namespace tessaly
