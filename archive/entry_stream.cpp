/*
 * Reads one entry from front to back, stored or deflated, keeping a running size and CRC-32 over
 * what it hands out. The whole entry is verified only when a read reaches the end, so a caller
 * must go on until 0 or a failure before relying on the bytes. The compressed data is a view, so
 * its memory must outlive the stream.
 */
#include "archive/entry_stream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "archive/checksum.h"

namespace tessaly {

struct ZipEntryStream::Inflater {
    z_stream z{};
    bool stream_ended = false;
    // Also runs after a failed inflateInit2; on a state that was never set up, inflateEnd only
    // answers an error.
    ~Inflater() { inflateEnd(&z); }
};

ZipEntryStream::ZipEntryStream(std::string_view compressed, const ZipEntry& entry)
    : compressed_(compressed), expected_size_(entry.uncompressed_size), expected_crc_(entry.crc32) {}
// Defined here because unique_ptr needs the complete Inflater to delete it; the moves follow for
// the same reason.
ZipEntryStream::~ZipEntryStream() = default;
ZipEntryStream::ZipEntryStream(ZipEntryStream&&) noexcept = default;
ZipEntryStream& ZipEntryStream::operator=(ZipEntryStream&&) noexcept = default;

Result<ZipEntryStream> ZipEntryStream::open(const ZipArchive& archive, const ZipEntry& entry) {
    ZipEntryStream stream(entry_data(archive, entry), entry);
    if (entry.method == kMethodDeflate) {
        stream.inflater_ = std::make_unique<Inflater>();
        // Negative window bits select raw deflate, the form ZIP uses, without zlib's header and
        // trailer.
        if (inflateInit2(&stream.inflater_->z, -MAX_WBITS) != Z_OK) return failure("not enough memory to inflate");
    }
    return stream;
}

Result<std::size_t> ZipEntryStream::read(char* buffer, std::size_t capacity) {
    // A capacity of 0 must stop here: the readers would answer 0, which is taken below as the end
    // of the entry.
    if (ended_ || capacity == 0) return std::size_t{0};
    auto count = inflater_ ? read_deflated(buffer, capacity) : read_stored(buffer, capacity);
    if (!count) return count;
    produced_ += *count;
    // Checked on each piece, so that an entry inflating far beyond its record stops early.
    if (produced_ > expected_size_) return failure("entry is larger than its recorded size");
    crc_ = crc32_update(crc_, buffer, *count);
    if (*count == 0) {
        ended_ = true;
        if (auto checked = check_end(); !checked) return failure(checked.error());
    }
    return count;
}

Result<std::size_t> ZipEntryStream::read_stored(char* buffer, std::size_t capacity) {
    const std::size_t count = std::min(capacity, compressed_.size());
    std::copy_n(compressed_.data(), count, buffer);
    compressed_.remove_prefix(count);
    return count;
}

Result<std::size_t> ZipEntryStream::read_deflated(char* buffer, std::size_t capacity) {
    z_stream& z = inflater_->z;
    if (inflater_->stream_ended) return std::size_t{0};
    // zlib counts in uInt, which can be narrower than size_t; the casts below would cut larger
    // sizes without this limit.
    constexpr std::size_t kMaxPiece = std::numeric_limits<uInt>::max();
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(std::min(capacity, kMaxPiece));
    const uInt room = z.avail_out;
    for (;;) {
        // Refills only when zlib has used up its input, since z carries any rest over to the next
        // call.
        if (z.avail_in == 0 && !compressed_.empty()) {
            const std::size_t piece = std::min(compressed_.size(), kMaxPiece);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed_.data()));  // zlib only reads it
            z.avail_in = static_cast<uInt>(piece);
            compressed_.remove_prefix(piece);
        }
        const int result = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = room - z.avail_out;
        // The final bytes may arrive together with the end. They are handed out now, and
        // stream_ended makes the next call answer 0.
        if (result == Z_STREAM_END) {
            inflater_->stream_ended = true;
            return produced;
        }
        if (result == Z_MEM_ERROR) return failure("not enough memory to inflate");
        // Z_BUF_ERROR only says that no progress was possible; the two tests below decide what it
        // means.
        if (result != Z_OK && result != Z_BUF_ERROR) return failure("invalid compressed data");
        if (produced > 0) return produced;
        // With no output yet, the loop goes round while input remains; with none left, the data
        // was cut short.
        if (z.avail_in == 0 && compressed_.empty()) return failure("compressed data ends too early");
    }
}

Status ZipEntryStream::check_end() const {
    // Too many bytes were already refused in read(), so a difference here means too few.
    if (produced_ != expected_size_) return failure("entry is smaller than its recorded size");
    return check_checksum(expected_crc_, crc_);
}

}  // namespace tessaly
