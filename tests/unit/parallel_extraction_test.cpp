// Extraction on two threads side by side: the bytes, the faults, the order in
// which entries are told in place, and the worker itself.
#include "archive/parallel_extraction.h"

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

// Text-like bytes that compress, many chunks long.
std::string large_content() { return compressible_text(13 * kExtractionChunkSize + 12345); }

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

// One entry to extract, and what must come of it.
struct EntryCase {
    const char* what;
    TestEntry entry;
    std::optional<std::string> fault;
    std::size_t written;  // bytes of the entry in its file, at least
};

// Extracts the entries into the folder as the installer does; no thread may stay behind.
Status extract_leaving_no_thread(const std::vector<TestEntry>& entries, const std::wstring& dir) {
    const std::set<DWORD> before = threads_of_this_process();
    const Status result = extract_archive(archive_of(entries), dir, [](auto, auto) {});
    EXPECT_EQ(threads_started_since(before), std::vector<DWORD>{});
    return result;
}

// The case's fault, named for "big.dat", or success.
void expect_outcome(const Status& result, const EntryCase& c, const fixtures::TempDir& dir) {
    if (c.fault) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Cannot extract file: " + to_utf8(dir / L"big.dat") + " (" + *c.fault + ")");
    } else {
        ASSERT_TRUE(result) << result.error();
    }
}

// Each large entry without a segment list, read as one stream, lands whole,
// or fails with the reader's message after every byte before the fault was
// written, and no worker thread stays behind.
TEST(ParallelExtraction, LargeEntriesLandWholeOrFailWithTheReadersMessage) {
    const std::string content = large_content();
    std::string flipped = content;
    flipped[flipped.size() / 2] ^= 0x20;
    const std::string deflated = fixtures::raw_deflate(content);
    const EntryCase cases[] = {
        {"deflated, intact", {"big.dat", kDeflate, content, crc_of(content)}, std::nullopt, content.size()},
        {"stored, intact", {"big.dat", kStored, content, crc_of(content)}, std::nullopt, content.size()},
        {"deflated, stored checksum wrong", {"big.dat", kDeflate, content, crc_of(content) ^ 1}, "Invalid checksum",
         content.size()},
        {"stored, a byte in the middle changed", {"big.dat", kStored, flipped, crc_of(content)}, "Invalid checksum",
         content.size()},
        // The compressed data as its one "segment", with no list: cut to its first half.
        {"deflated, cut short", {"big.dat", kDeflate, content, crc_of(content), {deflated.substr(0, deflated.size() / 2)}},
         "compressed data ends too early", 0},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        expect_outcome(extract_leaving_no_thread({c.entry}, dir.path()), c, dir);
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

// Many small files with a fault among them: each file before it is whole and
// closed, and told in place in order; none after it is.
TEST(ParallelExtraction, EveryFileBeforeAFaultyEntryIsWholeAndClosed) {
    std::vector<TestEntry> entries;
    for (int i = 0; i < 40; ++i) {
        const std::string data = "file " + std::to_string(i) + std::string(i * 37, 'x');
        const bool faulty = i == 20;
        entries.push_back({"f" + std::to_string(i) + ".txt", i % 2 ? kStored : kDeflate, data,
                           crc_of(data) ^ (faulty ? 1u : 0u)});
    }
    fixtures::TempDir dir;
    std::vector<std::uint8_t> percents;
    const Status result =
        extract_archive(archive_of(entries), dir.path(), [&](std::uint8_t p, auto) { percents.push_back(p); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Cannot extract file: " + to_utf8(dir / L"f20.txt") + " (Invalid checksum)");
    std::vector<std::uint8_t> expected{8};
    for (int i = 0; i < 20; ++i) expected.push_back(static_cast<std::uint8_t>(10 + 66 * (i + 1) / 40));
    EXPECT_EQ(percents, expected) << "the start and one event for each whole file, in order";
    for (int i = 0; i <= 20; ++i) {
        const fs::path file = dir / to_utf16("f" + std::to_string(i) + ".txt");
        EXPECT_TRUE(read_file(file) == entries[i].data) << i;
        EXPECT_TRUE(closed(file)) << i;
    }
}

// Puts each entry below a folder under its archive name, notes which entries it
// is told are in place, and refuses to create the file of one entry if asked.
class FolderTarget final : public ExtractionTarget {
public:
    FolderTarget(const fs::path& dir, const ZipArchive& archive, std::optional<std::size_t> refused = std::nullopt)
        : dir_(dir), archive_(archive), refused_(refused) {}

    Status make_folder(std::size_t index) override {
        fs::create_directories(path(index));
        return {};
    }
    Result<OutputFile> create_file(std::size_t index) override {
        if (index == refused_) return failure("Cannot write file: " + archive_.entry(index).name + " (refused)");
        fs::create_directories(path(index).parent_path());
        return OutputFile::create(path(index).wstring());
    }
    Error copy_failed(std::size_t index, const Error& reason) override {
        return archive_.entry(index).name + ": " + reason;
    }
    void in_place(std::size_t index) override { told.push_back(index); }

    std::vector<std::size_t> told;

private:
    fs::path path(std::size_t index) const { return dir_ / to_utf16(archive_.entry(index).name); }
    const fs::path dir_;
    const ZipArchive& archive_;
    const std::optional<std::size_t> refused_;
};

// 0, 1, ... count - 1.
std::vector<std::size_t> first_indices(std::size_t count) {
    std::vector<std::size_t> indices(count);
    for (std::size_t i = 0; i < count; ++i) indices[i] = i;
    return indices;
}

// Folders, small files, an entry in segments and one read as a stream, in
// turn: each lands whole and is told in place once and in order.
TEST(ParallelExtraction, AMixOfEntriesLandsWholeAndIsToldInPlaceInOrder) {
    const std::string content = large_content();
    std::vector<TestEntry> entries;
    for (int i = 0; i < 30; ++i) {
        const std::string folder = "d" + std::to_string(i % 3) + "/";
        if (i < 3) entries.push_back({folder, kStored, "", 0});
        const std::string data = "small " + std::to_string(i);
        entries.push_back({folder + "s" + std::to_string(i), kDeflate, data, crc_of(data)});
        if (i == 10) entries.push_back(segmented_entry(folder + "segmented.dat", content, crc_of(content)));
        if (i == 20) entries.push_back({folder + "streamed.dat", kDeflate, content, crc_of(content)});
    }
    const std::string zip = archive_of(entries);
    auto archive = ZipArchive::open(zip);
    ASSERT_TRUE(archive) << archive.error();
    const std::vector<const ZipEntry*> listed = all_entries(*archive);

    fixtures::TempDir dir;
    FolderTarget target(dir.path(), *archive);
    const std::set<DWORD> before = threads_of_this_process();
    const Status result = extract_in_parallel(*archive, listed, target);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(threads_started_since(before), std::vector<DWORD>{});
    EXPECT_EQ(target.told, first_indices(listed.size()));
    for (const TestEntry& entry : entries) {
        if (names_a_folder(entry.name)) continue;
        EXPECT_TRUE(read_file(dir / to_utf16(entry.name)) == entry.data) << entry.name;
    }
}

// A target that cannot create a file ends the extraction with its own
// message; the entries before it are in place and told so, and no worker stays.
TEST(ParallelExtraction, AFileThatCannotBeCreatedEndsItWithTheTargetsMessage) {
    const std::string content = large_content();
    std::vector<TestEntry> entries;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "e" + std::to_string(i);
        if (i == 4) {
            entries.push_back(segmented_entry(name, content, crc_of(content)));
        } else {
            entries.push_back({name, kDeflate, name, crc_of(name)});
        }
    }
    const std::string zip = archive_of(entries);
    auto archive = ZipArchive::open(zip);
    ASSERT_TRUE(archive) << archive.error();
    const std::vector<const ZipEntry*> listed = all_entries(*archive);

    for (const std::size_t refused : {std::size_t{0}, std::size_t{4}, std::size_t{7}}) {
        SCOPED_TRACE(refused);
        fixtures::TempDir dir;
        FolderTarget target(dir.path(), *archive, refused);
        const std::set<DWORD> before = threads_of_this_process();
        const Status result = extract_in_parallel(*archive, listed, target);
        EXPECT_EQ(threads_started_since(before), std::vector<DWORD>{});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Cannot write file: e" + std::to_string(refused) + " (refused)");
        EXPECT_EQ(target.told, first_indices(refused));
        for (std::size_t i = 0; i < refused; ++i) {
            EXPECT_TRUE(read_file(dir / to_utf16("e" + std::to_string(i))) == entries[i].data) << i;
        }
    }
}

// A large entry packed in segments inflates on both threads and lands whole,
// among small files before and after it; or it fails with the reader's
// message once the segments before the fault are written, with no worker left.
// A list that cuts the data where no flush was fails too: it never passes off
// wrong bytes as the entry's.
TEST(ParallelExtraction, SegmentedEntriesLandWholeOrFailNamingTheirFault) {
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
    unflushed.extra = segment_list(kExtractionChunkSize, unflushed.segments);
    const std::size_t whole_segments = 2;  // before the damaged one
    const EntryCase cases[] = {
        {"intact", segmented_entry("big.dat", content, crc), std::nullopt, content.size()},
        {"segments of a quarter chunk", segmented_entry("big.dat", content, crc, kExtractionChunkSize / 4), std::nullopt,
         content.size()},
        // A segment larger than a chunk cannot fill one: the entry is read as one stream.
        {"segments of two chunks", segmented_entry("big.dat", content, crc, 2 * kExtractionChunkSize), std::nullopt,
         content.size()},
        {"stored checksum wrong", segmented_entry("big.dat", content, crc ^ 1), "Invalid checksum", content.size()},
        {"a segment damaged", damaged, "invalid compressed data", whole_segments * kExtractionChunkSize},
        {"cut where no flush was", unflushed, "invalid compressed data", 0},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TestEntry> entries;
        for (int i = 0; i < 5; ++i) entries.push_back({"a" + std::to_string(i), kDeflate, "before", crc_of("before")});
        entries.push_back(c.entry);
        entries.push_back({"after", kDeflate, "after", crc_of("after")});
        fixtures::TempDir dir;
        expect_outcome(extract_leaving_no_thread(entries, dir.path()), c, dir);
        if (!c.fault) {
            EXPECT_EQ(read_file(dir / L"after"), "after");
        }
        EXPECT_EQ(read_file(dir / L"a4"), "before");
        // Segments after a damaged one may be written too, each at its place.
        const std::string file = read_file(dir / L"big.dat");
        EXPECT_GE(file.size(), c.written);
        EXPECT_TRUE(file.substr(0, c.written) == content.substr(0, c.written)) << "the file differs";
        if (!c.fault || c.written == content.size()) {
            EXPECT_EQ(file.size(), content.size());
        }
    }
}

// A segment that fails while the other thread reads the next entry, one
// without a segment list, as a stream: the fault ends the copy with its
// message, and the stream stops undisturbed. Run many times, since which
// thread fails and when varies.
TEST(ParallelExtraction, ADamagedLastSegmentBesideAStreamedEntryEndsInItsMessage) {
    const std::string zip = damaged_segment_beside_stream();
    for (int round = 0; round < 200; ++round) {
        fixtures::TempDir dir;
        const Status result = extract_archive(zip, dir.path(), [](auto, auto) {});
        ASSERT_FALSE(result) << round;
        ASSERT_EQ(result.error(), "Cannot extract file: " + to_utf8(dir / L"big.dat") + " (invalid compressed data)")
            << round;
    }
}

// A segment list must account for the entry's every byte, compressed and
// decompressed, or the archive does not open.
TEST(ParallelExtraction, SegmentListsThatDoNotMatchTheirEntryAreRefused) {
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
    TestEntry stored = listing(kExtractionChunkSize, good.segments);
    stored.method = kStored;
    stored.data = content;
    stored.segments = {content};
    stored.extra = segment_list(kExtractionChunkSize, good.segments);
    const std::pair<const char*, TestEntry> cases[] = {
        {"compressed sizes add up short", listing(kExtractionChunkSize, one_byte_short)},
        {"an empty segment", listing(kExtractionChunkSize, empty_first)},
        {"segments too small for the data", listing(kExtractionChunkSize / 2, good.segments)},
        {"segments too large for their count", listing(2 * kExtractionChunkSize, good.segments)},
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
