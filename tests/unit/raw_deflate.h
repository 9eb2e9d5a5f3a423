#pragma once
// Raw deflate data (as ZIP stores it) made by zlib, for the tests of the decoder and the extraction.
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::fixtures {

// `memory_level` 1 makes zlib end blocks often.
inline std::string raw_deflate(const std::string& data, int level = 1, int strategy = Z_DEFAULT_STRATEGY,
                               int memory_level = 8) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, memory_level, strategy), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Raw deflate data with a full flush after every `segment_size` bytes of input
// that more input follows, as the payload's packer writes large entries: the
// compressed bytes of each segment, in order.
inline std::vector<std::string> segmented_deflate(const std::string& data, std::size_t segment_size, int level = 6) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::string> segments;
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(segment_size, data.size() - at);
        const bool last = at + size == data.size();
        std::string out(deflateBound(&z, static_cast<uLong>(size)) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        z.avail_in = static_cast<uInt>(size);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH), last ? Z_STREAM_END : Z_OK);
        out.resize(out.size() - z.avail_out);
        segments.push_back(std::move(out));
        at += size;
    } while (at < data.size());
    deflateEnd(&z);
    return segments;
}

}  // namespace tessaly::fixtures
