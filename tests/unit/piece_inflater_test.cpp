// Pieces inflated on their own, whole: the segments of a large entry (each
// made a whole stream where it ends at a flush) and small entries. Every
// segment must inflate to exactly its size and end at its last byte.
#include "archive/piece_inflater.h"

#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raw_deflate.h"

namespace tessaly {
namespace {

// Used both to cut the input and as the entry's `segment_size`, so that segment `i` starts at byte
// `i * kSegment` of the sample.
constexpr std::size_t kSegment = 64 * 1024;

// Adds numbered lines until there are at least `size` bytes, then cuts to exactly `size`. The
// product wraps modulo 2^32, so the text is the same on every run while its lines differ.
std::string sample(std::size_t size) {
    std::string text;
    for (std::uint32_t line = 0; text.size() < size; ++line) text += "ember " + std::to_string(line * 2654435761u) + "\n";
    text.resize(size);
    return text;
}

std::uint32_t crc_of(std::string_view bytes) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// An entry that lists these segments, each `kSegment` bytes inflated but the last.
ZipEntry entry_of(const std::vector<std::string>& segments, std::uint64_t size) {
    // `size` is taken as given and not summed from the segments, which lets a case record a size
    // that its data does not have.
    ZipEntry entry;
    entry.method = kMethodDeflate;
    entry.uncompressed_size = size;
    entry.segment_size = kSegment;
    for (const std::string& segment : segments) entry.segments.push_back(segment);
    return entry;
}

// The sample of 197608 bytes gives three segments of 65536 bytes and a last one of 1000. The full
// flush between them makes the compressor forget earlier data, so no segment refers back to
// another and each can be inflated alone.
TEST(PieceInflater, SegmentsInflateToExactlyTheirBytesOrFailNamingTheFault) {
    const std::string data = sample(3 * kSegment + 1000);
    const std::vector<std::string> intact = fixtures::segmented_deflate(data, kSegment);
    // The cases below index segments 1 and 3, so the count must hold before they are built.
    ASSERT_EQ(intact.size(), 4u);
    struct Case {
        const char* what;
        std::vector<std::string> segments;
        std::uint64_t size;
        std::optional<std::string> fault;  // of segment 1 or, when it is last, of the last
    };
    // Replaces one segment in a copy of the intact list, so that the other segments of the case
    // must still inflate.
    auto changed = [&](std::size_t index, std::string segment) {
        std::vector<std::string> segments = intact;
        segments[index] = std::move(segment);
        return segments;
    };
    // A segment that ends with a final block of its own where a flush belongs.
    const std::string finished = fixtures::raw_deflate(data.substr(kSegment, kSegment), 6);
    // The missing byte belongs to the empty block that a full flush appends (00 00 FF FF at its
    // end), so the compressed text itself is still complete. The fault shows only if the end of
    // the segment is checked too.
    const std::string one_short = intact[1].substr(0, intact[1].size() - 1);
    // With the recorded size one byte off, the first three segments keep their 65536 bytes. Just
    // the last changes: it should then give 999 or 1001 bytes but holds 1000.
    const Case cases[] = {
        {"intact", intact, data.size(), std::nullopt},
        {"a final block where a flush belongs", changed(1, finished), data.size(), "invalid compressed data"},
        {"a segment one byte short", changed(1, one_short), data.size(), "invalid compressed data"},
        {"bytes after the last final block", changed(3, intact[3] + "x"), data.size(), "invalid compressed data"},
        {"the last inflates to more than recorded", intact, data.size() - 1, "entry is larger than its recorded size"},
        {"the last inflates to less than recorded", intact, data.size() + 1, "entry is smaller than its recorded size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZipEntry entry = entry_of(c.segments, c.size);
        // One inflater serves all segments of a case, also those after a failed one, so a fault
        // must leave nothing behind that spoils the next read.
        PieceInflater inflater;
        for (std::size_t i = 0; i < entry.segments.size(); ++i) {
            std::string out(segment_output_size(entry, i), '\0');
            auto crc = inflater.read_segment(entry, i, out.data());
            // A fault is expected where the segment's bytes were changed, or in the last segment
            // when the recorded size is off. With segment 1 replaced, segments 0, 2 and 3 must
            // still succeed.
            const bool faulty = c.segments[i] != intact[i] || (c.size != data.size() && i + 1 == entry.segments.size());
            if (c.fault && faulty) {
                ASSERT_FALSE(crc) << "segment " << i;
                EXPECT_EQ(crc.error(), *c.fault);
                continue;
            }
            ASSERT_TRUE(crc) << "segment " << i << ": " << crc.error();
            // Compared inside EXPECT_TRUE, a mismatch prints the segment's number and not up to 64
            // KiB of text.
            EXPECT_TRUE(out == data.substr(i * kSegment, out.size())) << "segment " << i << " differs";
            EXPECT_EQ(*crc, crc_of(out));
        }
    }
}

TEST(PieceInflater, SmallEntriesInflateWholeToExactlyTheirRecordedSize) {
    const std::string data = sample(5000);
    const std::string deflated = fixtures::raw_deflate(data);
    struct Case {
        const char* what;
        std::uint16_t method;
        std::string stored;  // the entry's data as the archive holds it
        std::uint64_t size;
        std::optional<std::string> fault;
    };
    // The empty entry still has compressed data, since a deflate stream needs a final block even
    // for no bytes. The entry cut short keeps its right size, so its fault lies in the data alone.
    const Case cases[] = {
        {"deflated", kMethodDeflate, deflated, data.size(), std::nullopt},
        {"stored", kMethodStored, data, data.size(), std::nullopt},
        {"empty", kMethodDeflate, fixtures::raw_deflate(""), 0, std::nullopt},
        {"more than recorded", kMethodDeflate, deflated, data.size() - 1, "entry is larger than its recorded size"},
        {"less than recorded", kMethodDeflate, deflated, data.size() + 1, "entry is smaller than its recorded size"},
        {"cut short", kMethodDeflate, deflated.substr(0, deflated.size() / 2), data.size(), "invalid compressed data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipEntry entry;
        entry.method = c.method;
        entry.uncompressed_size = c.size;
        // The buffer has just the recorded size. With 4999 recorded for 5000 bytes, the inflater
        // must stop at the limit and report the surplus without writing it.
        std::string out(c.size, '\0');
        auto crc = PieceInflater().read_whole(entry, c.stored, out.data());
        if (c.fault) {
            ASSERT_FALSE(crc);
            EXPECT_EQ(crc.error(), *c.fault);
        } else {
            ASSERT_TRUE(crc) << crc.error();
            EXPECT_EQ(out, data.substr(0, c.size));
            EXPECT_EQ(*crc, crc_of(out));
        }
    }
}

}  // namespace
}  // namespace tessaly
