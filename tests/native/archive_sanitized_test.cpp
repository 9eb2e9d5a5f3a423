// The archive layer built natively with the sanitizers (tests/native/run.sh):
// the faults of a damaged payload end in their message, and never in a read
// of freed memory, a write past a buffer or a data race.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/parallel_extraction.h"
#include "archive/zip_reader.h"
#include "test_archive.h"

namespace tessaly {
namespace {

// Takes every entry's file (the stand-in drops the bytes) and counts them.
class CountingTarget final : public ExtractionTarget {
public:
    Status make_folder(std::size_t) override { return {}; }
    Result<OutputFile> create_file(std::size_t) override { return OutputFile(closed); }
    Error copy_failed(std::size_t, const Error& reason) override { return reason; }
    void in_place(std::size_t) override {}
    std::atomic<int> closed{0};
};

// The extraction of every entry, as the installer drives it, until the first fault.
std::string first_fault(const ZipArchive& archive) {
    CountingTarget target;
    const Status extracted = extract_in_parallel(archive, fixtures::all_entries(archive), target);
    return extracted ? "" : extracted.error();
}

// Which thread meets the damaged segment, and when, varies from run to run
// (TESSALY_ROUNDS times; ThreadSanitizer makes each round slow).
TEST(ArchiveSanitized, ADamagedSegmentBesideAStreamedEntryEndsInItsMessage) {
    const std::string zip = fixtures::damaged_segment_beside_stream();
    auto archive = ZipArchive::open(zip);
    ASSERT_TRUE(archive) << archive.error();
    const int rounds = std::atoi(std::getenv("TESSALY_ROUNDS"));
    ASSERT_GT(rounds, 0);
    for (int round = 0; round < rounds; ++round) {
        ASSERT_EQ(first_fault(*archive), "invalid compressed data") << round;
    }
}

// An intact entry in segments between small ones and beside a streamed one:
// both threads write its segments, the last to finish joins their checksums,
// and every file is closed once.
TEST(ArchiveSanitized, SegmentsSharedByBothThreadsJoinIntoTheirEntry) {
    using namespace fixtures;
    const std::string content = compressible_text(5 * kExtractionChunkSize + 99);
    const std::string next = compressible_text(3 * kExtractionChunkSize);
    const std::string zip = archive_of({{"a.txt", kDeflate, "a", crc_of("a")},
                                        segmented_entry("big.dat", content, crc_of(content)),
                                        {"b.txt", kStored, "b", crc_of("b")},
                                        {"next.dat", kDeflate, next, crc_of(next)}});
    auto archive = ZipArchive::open(zip);
    ASSERT_TRUE(archive) << archive.error();
    const std::vector<const ZipEntry*> entries = all_entries(*archive);
    const int rounds = std::atoi(std::getenv("TESSALY_ROUNDS"));
    for (int round = 0; round < rounds; ++round) {
        CountingTarget target;
        const Status extracted = extract_in_parallel(*archive, entries, target);
        ASSERT_TRUE(extracted) << round << ": " << extracted.error();
        ASSERT_EQ(target.closed, 4) << round;
    }
}

// A ZIP64 size near 2^64 would wrap a buffer's size; the reader refuses it.
TEST(ArchiveSanitized, ASizeThatNoDataCanInflateToIsRefused) {
    std::ifstream file(std::string(std::getenv("TESSALY_ARCHIVES")) + "/zip64_size_wraps.zip", std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    ASSERT_FALSE(bytes.str().empty());
    const auto archive = ZipArchive::open(bytes.str());
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), "recorded size is larger than its data can inflate to: a.txt");
}

}  // namespace
}  // namespace tessaly
