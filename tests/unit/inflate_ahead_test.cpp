// Extraction with the entries inflated ahead on a worker thread: the bytes,
// the faults, the order of the files and the worker itself.
#include "archive/inflate_ahead.h"

#include <windows.h>
#include <tlhelp32.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/zip_reader.h"
#include "install/extract.h"
#include "platform/text.h"
#include "raw_deflate.h"
#include "test_archive.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// Text-like bytes that compress, longer than all the chunks together.
std::string large_content() {
    std::string text;
    const std::size_t size = (kAheadChunkCount + 5) * kAheadChunkSize + 12345;
    text.reserve(size);
    for (std::uint32_t line = 0; text.size() < size; ++line) {
        text += "tile " + std::to_string(line * 2654435761u) + " river valley ember\n";
    }
    text.resize(size);
    return text;
}

// A deflated entry in segments of `segment_size` decompressed bytes, as the packer writes one.
TestEntry segmented_entry(std::string name, const std::string& data, std::uint32_t crc,
                          std::size_t segment_size = kAheadChunkSize) {
    auto segments = fixtures::segmented_deflate(data, segment_size);
    std::string extra = segment_list(static_cast<std::uint32_t>(segment_size), segments);
    return {std::move(name), kDeflate, data, crc, std::move(segments), std::move(extra)};
}


// The ids of this process's threads as the system lists them now.
std::set<DWORD> threads_of_this_process() {
    std::set<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(entry.th32ThreadID);
    }
    CloseHandle(snapshot);
    return ids;
}

// Threads that run now but did not before: a worker left behind shows here.
std::vector<DWORD> threads_started_since(const std::set<DWORD>& before) {
    std::vector<DWORD> started;
    for (DWORD id : threads_of_this_process()) {
        if (!before.contains(id)) started.push_back(id);
    }
    return started;
}

std::string read_file(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

// Each large entry without a segment list, read as one stream, lands whole,
// or fails with the reader's message after every byte before the fault was
// written, and no worker thread stays behind.
TEST(InflateAhead, LargeEntriesLandWholeOrFailWithTheReadersMessage) {
    const std::string content = large_content();
    std::string flipped = content;
    flipped[flipped.size() / 2] ^= 0x20;
    const std::string deflated = fixtures::raw_deflate(content);
    struct Case {
        const char* what;
        TestEntry entry;
        std::optional<std::string> fault;
        std::size_t written;  // bytes of the entry in its file
    };
    const Case cases[] = {
        {"deflated, intact", {"big.dat", kDeflate, content, crc_of(content)}, std::nullopt, content.size()},
        {"stored, intact", {"big.dat", kStored, content, crc_of(content)}, std::nullopt, content.size()},
        {"deflated, stored checksum wrong", {"big.dat", kDeflate, content, crc_of(content) ^ 1}, "Invalid checksum",
         content.size()},
        {"stored, a byte in the middle changed", {"big.dat", kStored, flipped, crc_of(content)}, "Invalid checksum",
         content.size()},
        // The compressed data as its one "segment", with no list: cut to its first half.
        {"deflated, cut short", {"big.dat", kDeflate, content, crc_of(content), {deflated.substr(0, deflated.size() / 2)}},
         "compressed data ends too early", kAheadChunkSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        const std::set<DWORD> before = threads_of_this_process();
        const Status result = extract_archive(archive_of({c.entry}), dir.path(), [](auto, auto) {});
        EXPECT_EQ(threads_started_since(before), std::vector<DWORD>{});
        if (c.fault) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "Cannot extract file: " + to_utf8(dir / L"big.dat") + " (" + *c.fault + ")");
        } else {
            ASSERT_TRUE(result) << result.error();
        }
        const std::string file = read_file(dir / L"big.dat");
        if (c.fault && c.written < c.entry.data.size()) {
            EXPECT_GE(file.size(), c.written);
            EXPECT_TRUE(c.entry.data.starts_with(file)) << "the file is no start of the entry's data";
        } else {
            EXPECT_TRUE(file == c.entry.data) << "the file differs from the entry's data";
        }
    }
}

// Nobody holds the file open: it opens without sharing.
bool closed(const fs::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Many small files with a fault among them: the worker has inflated the files
// after it by then, yet none of them is created; each file before it is whole,
// and closed, as the worker closes them behind the caller.
TEST(InflateAhead, NothingAfterAFaultyEntryIsCreated) {
    std::vector<TestEntry> entries;
    for (int i = 0; i < 40; ++i) {
        const std::string data = "file " + std::to_string(i) + std::string(i * 37, 'x');
        const bool faulty = i == 20;
        entries.push_back({"f" + std::to_string(i) + ".txt", i % 2 ? kStored : kDeflate, data,
                           crc_of(data) ^ (faulty ? 1u : 0u)});
    }
    fixtures::TempDir dir;
    int events = 0;
    const Status result = extract_archive(archive_of(entries), dir.path(), [&](auto, auto) { ++events; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Cannot extract file: " + to_utf8(dir / L"f20.txt") + " (Invalid checksum)");
    EXPECT_EQ(events, 1 + 20) << "the start and one event for each whole file";
    for (int i = 0; i < 40; ++i) {
        const fs::path file = dir / to_utf16("f" + std::to_string(i) + ".txt");
        if (i <= 20) {
            EXPECT_TRUE(read_file(file) == entries[i].data) << i;
            EXPECT_TRUE(closed(file)) << i;
        } else {
            EXPECT_FALSE(fs::exists(file)) << i;
        }
    }
}

// A writer that fails part-way ends the copy with its own message; the worker,
// which may be waiting for an empty chunk by then, stops and is gone, and
// nothing more is copied.
TEST(InflateAhead, AFailingWriterStopsTheWorker) {
    const std::string content = large_content();
    const std::string zip = archive_of({{"big.dat", kDeflate, content, crc_of(content)},
                                        {"next.dat", kStored, "next", crc_of("next")}});
    auto archive = ZipArchive::open(zip);
    ASSERT_TRUE(archive) << archive.error();

    const std::set<DWORD> before = threads_of_this_process();
    std::string written;
    int calls = 0;
    {
        InflateAhead contents(*archive, {&archive->entry(0), &archive->entry(1)});
        const Status result = contents.copy_next_entry([&](std::string_view bytes) -> Status {
            if (++calls == 3) return failure("There is not enough space on the disk.");
            written += bytes;
            return {};
        });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "There is not enough space on the disk.");
        EXPECT_FALSE(contents.copy_next_entry([](std::string_view) { return Status{}; }));
    }
    EXPECT_EQ(threads_started_since(before), std::vector<DWORD>{});
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(written == content.substr(0, 2 * kAheadChunkSize)) << "the chunks before the fault differ";
}

// A large entry packed in segments inflates on both threads and lands whole,
// among small files before and after it; or it fails with the reader's
// message once the segments before the fault are written, with no worker left.
// A list that cuts the data where no flush was fails too: it never passes off
// wrong bytes as the entry's.
TEST(InflateAhead, SegmentedEntriesLandWholeOrFailNamingTheirFault) {
    const std::string content = large_content();
    const std::uint32_t crc = crc_of(content);
    TestEntry damaged = segmented_entry("big.dat", content, crc);
    damaged.segments[2][0] = 0x06;  // a block of type 3, which deflate does not have
    // The list of an unflushed stream, cut into pieces of the same compressed sizes as a flushed one's.
    TestEntry unflushed = segmented_entry("big.dat", content, crc);
    const std::string whole = fixtures::raw_deflate(content, 6);
    for (std::size_t i = 0, at = 0; i < unflushed.segments.size(); ++i) {
        const bool last = i + 1 == unflushed.segments.size();
        const std::size_t size = last ? whole.size() - at : std::min(unflushed.segments[i].size(), whole.size() / 20);
        unflushed.segments[i] = whole.substr(at, size);
        at += size;
    }
    unflushed.extra = segment_list(kAheadChunkSize, unflushed.segments);
    const std::size_t whole_segments = 2;  // before the damaged one
    struct Case {
        const char* what;
        TestEntry entry;
        std::optional<std::string> fault;
        std::size_t written;  // bytes of the entry in its file
    };
    const Case cases[] = {
        {"intact", segmented_entry("big.dat", content, crc), std::nullopt, content.size()},
        {"segments of a quarter chunk", segmented_entry("big.dat", content, crc, kAheadChunkSize / 4), std::nullopt,
         content.size()},
        // A segment larger than a chunk cannot fill one: the entry is read as one stream.
        {"segments of two chunks", segmented_entry("big.dat", content, crc, 2 * kAheadChunkSize), std::nullopt,
         content.size()},
        {"stored checksum wrong", segmented_entry("big.dat", content, crc ^ 1), "Invalid checksum", content.size()},
        {"a segment damaged", damaged, "invalid compressed data", whole_segments * kAheadChunkSize},
        {"cut where no flush was", unflushed, "invalid compressed data", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TestEntry> entries;
        for (int i = 0; i < 5; ++i) entries.push_back({"a" + std::to_string(i), kDeflate, "before", crc_of("before")});
        entries.push_back(c.entry);
        entries.push_back({"after", kDeflate, "after", crc_of("after")});
        fixtures::TempDir dir;
        const std::set<DWORD> before = threads_of_this_process();
        const Status result = extract_archive(archive_of(entries), dir.path(), [](auto, auto) {});
        EXPECT_EQ(threads_started_since(before), std::vector<DWORD>{});
        if (c.fault) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "Cannot extract file: " + to_utf8(dir / L"big.dat") + " (" + *c.fault + ")");
            EXPECT_FALSE(fs::exists(dir / L"after"));
        } else {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(read_file(dir / L"after"), "after");
        }
        EXPECT_EQ(read_file(dir / L"a4"), "before");
        EXPECT_TRUE(read_file(dir / L"big.dat") == content.substr(0, c.written)) << "the file differs";
    }
}

// A segment that fails while the other thread reads the next entry, one
// without a segment list, as a stream: the fault ends the copy with its
// message, and the stream goes on undisturbed until the worker stops. Run many
// times, since which thread fails and when varies.
TEST(InflateAhead, ADamagedLastSegmentBesideAStreamedEntryEndsInItsMessage) {
    const std::string zip = damaged_segment_beside_stream();
    for (int round = 0; round < 200; ++round) {
        fixtures::TempDir dir;
        const Status result = extract_archive(zip, dir.path(), [](auto, auto) {});
        ASSERT_FALSE(result) << round;
        ASSERT_EQ(result.error(), "Cannot extract file: " + to_utf8(dir / L"big.dat") + " (invalid compressed data)")
            << round;
        ASSERT_FALSE(fs::exists(dir / L"next.dat")) << round;
    }
}

// A segment list must account for the entry's every byte, compressed and
// decompressed, or the archive does not open.
TEST(InflateAhead, SegmentListsThatDoNotMatchTheirEntryAreRefused) {
    const std::string content = large_content();
    const TestEntry good = segmented_entry("big.dat", content, crc_of(content));
    const std::size_t count = good.segments.size();
    auto listing = [&](std::uint32_t segment_size, std::vector<std::string> segments) {
        TestEntry entry = good;
        entry.extra = segment_list(segment_size, segments);
        return entry;
    };
    std::vector<std::string> one_byte_short = good.segments;
    one_byte_short.back().pop_back();
    std::vector<std::string> empty_first = good.segments;
    empty_first.insert(empty_first.begin(), std::string());
    TestEntry odd_length = good;
    odd_length.extra[2] = static_cast<char>(odd_length.extra[2] - 1);
    odd_length.extra.pop_back();
    TestEntry stored = listing(kAheadChunkSize, good.segments);
    stored.method = kStored;
    stored.data = content;
    stored.segments = {content};
    stored.extra = segment_list(kAheadChunkSize, good.segments);
    const std::pair<const char*, TestEntry> cases[] = {
        {"compressed sizes add up short", listing(kAheadChunkSize, one_byte_short)},
        {"an empty segment", listing(kAheadChunkSize, empty_first)},
        {"segments too small for the data", listing(kAheadChunkSize / 2, good.segments)},
        {"segments too large for their count", listing(2 * kAheadChunkSize, good.segments)},
        {"segment size 0", listing(0, good.segments)},
        {"a length that is no list", odd_length},
        {"a list on a stored entry", stored},
    };
    ASSERT_GT(count, 2u);
    ASSERT_TRUE(ZipArchive::open(archive_of({good})));
    for (const auto& [what, entry] : cases) {
        SCOPED_TRACE(what);
        const std::string zip = archive_of({entry});
        auto archive = ZipArchive::open(zip);
        ASSERT_FALSE(archive);
        EXPECT_EQ(archive.error(), "segment list does not match its entry: big.dat");
    }
}

}  // namespace
}  // namespace tessaly
