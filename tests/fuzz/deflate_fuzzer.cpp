// libFuzzer target that holds the installer's deflate decoder to zlib's: the
// input either is taken as raw deflate data, which both must refuse or both
// decode to the same bytes, or is compressed by zlib with the level and
// strategy its first byte picks, and must come back unchanged. Built natively
// with clang (tools/fuzz).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "install/deflate_decoder.h"

namespace {

// Enough for every shape of data; a "bomb" is compared only this far.
constexpr std::size_t kMaxOutput = 1 << 22;

// What zlib makes of the data: nullopt when it refuses it or it ends early.
std::optional<std::string> zlib_inflate(std::string_view compressed) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) __builtin_trap();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK && out.size() < kMaxOutput) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof(buffer);
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - z.avail_out);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END && out.size() < kMaxOutput) return std::nullopt;
    return out.substr(0, std::min(out.size(), kMaxOutput));
}

// What the installer's decoder makes of it, read through pieces of an odd size.
std::optional<std::string> our_inflate(std::string_view compressed, std::size_t expected_size) {
    tessaly::DeflateDecoder decoder(compressed, expected_size);
    std::string out;
    char buffer[7919];
    while (out.size() < kMaxOutput) {
        auto count = decoder.read(buffer, sizeof(buffer));
        if (!count) return std::nullopt;
        if (*count == 0) break;
        out.append(buffer, *count);
    }
    return out.substr(0, std::min(out.size(), kMaxOutput));
}

std::string zlib_deflate(std::string_view data, int level, int strategy, int memory_level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, memory_level, strategy) != Z_OK) __builtin_trap();
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) __builtin_trap();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (mode & 1) {
        const auto theirs = zlib_inflate(rest);
        // The size the archive records may be anything: it only sizes a buffer.
        const auto ours = our_inflate(rest, mode >> 1);
        if (theirs.has_value() != ours.has_value()) __builtin_trap();
        if (theirs && *theirs != *ours) __builtin_trap();
        return 0;
    }
    static constexpr int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    const int level = (mode >> 1) % 10;
    const int strategy = kStrategies[(mode >> 5) % 5];
    const int memory_level = 1 + (mode >> 4) % 9;
    const std::string compressed = zlib_deflate(rest, level, strategy, memory_level);
    const auto ours = our_inflate(compressed, rest.size());
    if (!ours || *ours != rest) __builtin_trap();
    return 0;
}
