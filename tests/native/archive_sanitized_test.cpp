// The archive layer built natively with the sanitizers (tests/native/run.sh):
// the faults of a damaged payload end in their message, and never in a read
// of freed memory, a write past a buffer or a data race.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "archive/parallel_extraction.h"
#include "archive/solid_archive.h"
#include "archive/solid_extraction.h"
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

std::string read_fixture(const std::string& file_name) {
    std::ifstream file(std::string(std::getenv("TESSALY_ARCHIVES")) + "/" + file_name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << file_name;
    return bytes.str();
}

// The extraction of every entry of a solid payload, until the first fault.
Status extract_solid(const SolidArchive& archive, CountingTarget& target) {
    std::vector<std::size_t> chosen(archive.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) chosen[i] = i;
    return extract_solid_in_parallel(archive, chosen, target);
}

// The decoding thread fills the ring of blocks while the writers write files
// from it, a file that spans blocks by one writer part after part, and every
// file is closed once; a damaged block ends in its message whichever writer
// waits for it.
TEST(ArchiveSanitized, SolidBlocksDecodedWhileWritersWriteFromThem) {
    // The payload, the fault it ends in, and the files it closes when it has none.
    const std::tuple<std::string, std::string, int> cases[] = {
        {"solid_spanning.solid", "", 4},
        {"solid_linked.solid", "", 3},
        {"solid_truncated_block.solid", "damaged block", 0},
        {"solid_block_decodes_larger.solid", "block decodes to another size than the index says", 0},
        {"solid_crc_mismatch.solid", "Invalid checksum", 0},
    };
    const int rounds = std::atoi(std::getenv("TESSALY_ROUNDS"));
    for (const auto& [name, fault, files] : cases) {
        SCOPED_TRACE(name);
        const std::string bytes = read_fixture(name);
        const auto archive = SolidArchive::open(bytes);
        ASSERT_TRUE(archive) << archive.error();
        for (int round = 0; round < rounds; ++round) {
            CountingTarget target;
            const Status extracted = extract_solid(*archive, target);
            ASSERT_EQ(extracted ? std::string() : std::string(extracted.error()), fault) << round;
            if (fault.empty()) ASSERT_EQ(target.closed, files) << round;
        }
    }
}

// Only the last file is chosen, in a block that decodes only beside the one
// before it: every block before it is decoded too, and its bytes check.
TEST(ArchiveSanitized, AChosenFileAfterUnchosenBlocksDecodesThemFirst) {
    const std::string bytes = read_fixture("solid_linked.solid");
    const auto archive = SolidArchive::open(bytes);
    ASSERT_TRUE(archive) << archive.error();
    CountingTarget target;
    const Status extracted = extract_solid_in_parallel(*archive, {2}, target);
    ASSERT_TRUE(extracted) << extracted.error();
    EXPECT_EQ(target.closed, 1);
}

// A ZIP64 size near 2^64 would wrap a buffer's size; the reader refuses it.
TEST(ArchiveSanitized, ASizeThatNoDataCanInflateToIsRefused) {
    const std::string bytes = read_fixture("zip64_size_wraps.zip");
    const auto archive = ZipArchive::open(bytes);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), "recorded size is larger than its data can inflate to: a.txt");
    // The solid index's own sizes near 2^64, and counts that would reserve gigabytes.
    for (const auto& [name, fault] : {std::pair{"solid_size_wraps.solid", "entry lies outside the blocks: a.txt"},
                                      std::pair{"solid_entry_count_overflows.solid",
                                                "index is truncated (entry count 4294967295)"}}) {
        const auto solid = SolidArchive::open(read_fixture(name));
        ASSERT_FALSE(solid) << name;
        EXPECT_EQ(solid.error(), fault);
    }
}

}  // namespace
}  // namespace tessaly
