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

#include "archive/inflate_ahead.h"
#include "archive/zip_reader.h"
#include "test_archive.h"

namespace tessaly {
namespace {

// The extraction's copy of each entry, as the installer drives it, until the first fault.
std::string first_fault(const ZipArchive& archive) {
    std::vector<const ZipEntry*> entries;
    for (std::size_t i = 0; i < archive.size(); ++i) entries.push_back(&archive.entry(i));
    std::atomic<int> closed{0};
    InflateAhead ahead(archive, entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string written;
        const Status copied = ahead.copy_next_entry([&](std::string_view bytes) {
            written += bytes;
            return Status{};
        });
        if (!copied) return copied.error();
        ahead.close_later(OutputFile(closed));
    }
    return "";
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
