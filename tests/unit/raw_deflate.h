#pragma once
// Raw deflate data (as ZIP stores it) made by zlib, for the tests of the decoder and the extraction.
#include <zlib.h>

#include <string>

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

}  // namespace tessaly::fixtures
