// The installer's deflate decoder against zlib's own output, and the faults it must report.
#include "install/deflate_decoder.h"

#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raw_deflate.h"

namespace tessaly {
namespace {

struct Compression {
    const char* what;
    int level;
    int strategy;
    int memory_level;
};

std::string zlib_deflate(const std::string& data, const Compression& how) {
    return fixtures::raw_deflate(data, how.level, how.strategy, how.memory_level);
}

// Everything the decoder gives, read in pieces of `piece` bytes, or its failure.
Result<std::string> read_all(DeflateDecoder& decoder, std::size_t piece) {
    std::string out;
    std::vector<char> buffer(piece);
    for (;;) {
        auto count = decoder.read(buffer.data(), buffer.size());
        if (!count) return failure(count.error());
        if (*count == 0) return out;
        out.append(buffer.data(), *count);
    }
}

Result<std::string> decode(const std::string& compressed, std::uint64_t expected_size, std::size_t piece,
                           DeflateDecoder::End end = DeflateDecoder::End::FinalBlock) {
    DeflateDecoder decoder(compressed, expected_size, end);
    return read_all(decoder, piece);
}

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

std::string text(std::size_t size) {
    static const char* const kWords[] = {"river ", "ember ", "tile ", "valley\n", "0x1F ", "stone, ", "Tessaly "};
    std::mt19937 generator(7);
    std::string out;
    while (out.size() < size) out += kWords[generator() % 7];
    out.resize(size);
    return out;
}

std::string repeated_pattern(std::size_t period, std::size_t size) {
    std::string out;
    while (out.size() < size) out += static_cast<char>('a' + out.size() % period);
    return out;
}

// The data shapes that take each path of the decoder: stored, literal-only,
// runs, short and long back-references (up to the full 32 KiB), and enough
// output to slide the history many times.
TEST(DeflateDecoder, GivesBackWhatZlibCompressedInEveryShape) {
    const std::string far = random_bytes(16 * 1024, 1);
    const std::vector<std::pair<const char*, std::string>> shapes = {
        {"empty", ""},
        {"one byte", "x"},
        {"text across spans", text(700 * 1024)},
        {"random bytes", random_bytes(300 * 1024, 2)},
        {"a run of one byte", std::string(100 * 1024, 'z')},
        {"period 3", repeated_pattern(3, 50 * 1024)},
        {"period 9", repeated_pattern(9, 50 * 1024)},
        {"a match 32 KiB back", far + random_bytes(32 * 1024 - far.size(), 3) + far},
    };
    const Compression compressions[] = {
        {"stored", 0, Z_DEFAULT_STRATEGY, 8},       {"fastest", 1, Z_DEFAULT_STRATEGY, 8},
        {"default", 6, Z_DEFAULT_STRATEGY, 8},      {"best, short blocks", 9, Z_DEFAULT_STRATEGY, 1},
        {"Huffman only", 6, Z_HUFFMAN_ONLY, 8},     {"runs", 6, Z_RLE, 8},
        {"fixed codes", 6, Z_FIXED, 8},
    };
    for (const auto& [shape, data] : shapes) {
        for (const Compression& how : compressions) {
            SCOPED_TRACE(std::string(shape) + ", " + how.what);
            const std::string compressed = zlib_deflate(data, how);
            // The recorded size only sizes the decoder's buffer: a wrong one changes nothing.
            for (const std::uint64_t expected_size : {std::uint64_t{data.size()}, std::uint64_t{0}, std::uint64_t{1} << 40}) {
                for (const std::size_t piece : {std::size_t{7}, std::size_t{64 * 1024}, std::size_t{1} << 20}) {
                    auto decoded = decode(compressed, expected_size, piece);
                    ASSERT_TRUE(decoded) << decoded.error();
                    ASSERT_TRUE(*decoded == data) << "differs, pieces of " << piece;
                }
            }
        }
    }
}

// Deflate's bits, first bit first; Huffman codes go most significant bit first.
class BitWriter {
public:
    BitWriter& bits(unsigned value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
        return *this;
    }
    BitWriter& code(unsigned value, unsigned count) {
        for (unsigned i = count; i-- > 0;) put((value >> i) & 1);
        return *this;
    }
    std::string bytes() const { return bytes_; }

private:
    void put(unsigned bit) {
        if (used_ % 8 == 0) bytes_ += '\0';
        bytes_.back() = static_cast<char>(bytes_.back() | bit << (used_ % 8));
        ++used_;
    }
    std::string bytes_;
    unsigned used_ = 0;
};

TEST(DeflateDecoder, ReportsDamagedAndTruncatedData) {
    const std::string invalid = "invalid compressed data";
    const std::string truncated = "compressed data ends too early";
    // Final block, fixed codes: a literal 'A', a match of 3 bytes 2 back (before the output began).
    const std::string too_far_back = BitWriter().bits(1, 1).bits(1, 2).code(0x30 + 'A', 8).code(1, 7).code(1, 5).bytes();
    const std::string good_fixed = BitWriter().bits(1, 1).bits(1, 2).code(0x30 + 'A', 8).code(0, 7).bytes();
    BitWriter oversubscribed;  // 19 code-length codes of one bit each
    oversubscribed.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(15, 4);
    for (int i = 0; i < 19; ++i) oversubscribed.bits(1, 3);
    const std::string sample = zlib_deflate(text(4000), {"default", 6, Z_DEFAULT_STRATEGY, 8});

    const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
        {"block type 3", BitWriter().bits(1, 1).bits(3, 2).bits(0, 13).bytes(), invalid},
        {"stored length and its complement disagree", std::string("\x01\x05\x00\x00\x00", 5), invalid},
        {"a match before the data began", too_far_back, invalid},
        {"more than 286 literal and length codes", BitWriter().bits(1, 1).bits(2, 2).bits(30, 5).bits(0, 13).bytes(),
         invalid},
        {"an over-subscribed code", oversubscribed.bytes() + std::string(8, '\0'), invalid},
        {"nothing at all", "", truncated},
        {"a stored block cut short", std::string("\x01\x05\x00\xFA\xFF" "ab", 7), truncated},
        {"no final block", BitWriter().bits(0, 1).bits(1, 2).code(0, 7).bytes(), truncated},
    };
    for (const auto& [what, data, message] : cases) {
        SCOPED_TRACE(what);
        auto decoded = decode(data, 100, 4096);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), message);
    }
    auto good = decode(good_fixed, 1, 4096);
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(*good, "A");
    // Every strict prefix of real data ends too early, whatever its cut leaves behind.
    for (std::size_t cut = 0; cut < sample.size(); ++cut) {
        auto decoded = decode(sample.substr(0, cut), 4000, 4096);
        ASSERT_FALSE(decoded) << "cut at " << cut;
        ASSERT_EQ(decoded.error(), truncated) << "cut at " << cut;
    }
}

// A stream with a full flush after each segment, as large payload entries are
// packed: each segment decodes on its own (one decoder, restarted from one to
// the next) to exactly its part of the data, ending after its flush. A piece
// cut anywhere else does not pass for a segment.
TEST(DeflateDecoder, DecodesSegmentsCutAtFullFlushes) {
    constexpr std::size_t kSegment = 64 * 1024;
    const std::vector<std::pair<const char*, std::string>> shapes = {
        {"text", text(300 * 1024)},
        {"random bytes, in stored blocks", random_bytes(200 * 1024, 4)},
        {"a run of one byte", std::string(150 * 1024, 'z')},
        {"exactly two segments", text(2 * kSegment)},
    };
    DeflateDecoder decoder("", 0);
    for (const auto& [shape, data] : shapes) {
        SCOPED_TRACE(shape);
        const std::vector<std::string> segments = fixtures::segmented_deflate(data, kSegment);
        ASSERT_EQ(segments.size(), (data.size() + kSegment - 1) / kSegment);
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const bool last = i + 1 == segments.size();
            decoder.restart(segments[i], kSegment,
                            last ? DeflateDecoder::End::FinalBlock : DeflateDecoder::End::Flush);
            auto decoded = read_all(decoder, 4096);
            ASSERT_TRUE(decoded) << "segment " << i << ": " << decoded.error();
            ASSERT_TRUE(*decoded == data.substr(i * kSegment, kSegment)) << "segment " << i << " differs";
        }
        auto without_final_block = decode(segments[0], kSegment, 4096, DeflateDecoder::End::FinalBlock);
        ASSERT_FALSE(without_final_block);
        EXPECT_EQ(without_final_block.error(), "compressed data ends too early");
    }
    const auto as_segment = [&](const std::string& piece) {
        return decode(piece, kSegment, 4096, DeflateDecoder::End::Flush);
    };
    const std::vector<std::string> segments = fixtures::segmented_deflate(text(300 * 1024), kSegment);
    auto cut_inside = as_segment(segments[0] + segments[1].substr(0, segments[1].size() / 2));
    ASSERT_FALSE(cut_inside);
    EXPECT_EQ(cut_inside.error(), "compressed data ends too early");
    // A segment that is not the last may not end the stream: it would end inside the segment.
    const std::string unflushed = zlib_deflate(text(300 * 1024), {"default", 6, Z_DEFAULT_STRATEGY, 8});
    auto with_final_block = as_segment(unflushed);
    ASSERT_FALSE(with_final_block);
    EXPECT_EQ(with_final_block.error(), "invalid compressed data");
    EXPECT_FALSE(as_segment(unflushed.substr(unflushed.size() / 2))) << "the second half of a stream";
}

}  // namespace
}  // namespace tessaly
