// Extraction with the entries inflated ahead on a worker thread: the bytes,
// the faults, the order of the files and the worker itself.
#include "install/inflate_ahead.h"

#include <windows.h>
#include <tlhelp32.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/extract.h"
#include "install/zip_reader.h"
#include "platform/text.h"
#include "raw_deflate.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflate = 8;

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

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

struct TestEntry {
    std::string name;
    std::uint16_t method;
    std::string data;
    std::uint32_t crc;
};

// A ZIP archive of the entries, each with the checksum it names and its data
// as stored (deflated when the method says so).
std::string archive_of(const std::vector<TestEntry>& entries) {
    std::string zip, directory;
    for (const TestEntry& entry : entries) {
        const std::string stored = entry.method == kDeflate ? fixtures::raw_deflate(entry.data) : entry.data;
        auto common_fields = [&](std::string& out) {
            put16(out, 20);      // version needed
            put16(out, 0x0800);  // UTF-8 names
            put16(out, entry.method);
            put32(out, 0x58210000);  // time and date
            put32(out, entry.crc);
            put32(out, static_cast<std::uint32_t>(stored.size()));
            put32(out, static_cast<std::uint32_t>(entry.data.size()));
            put16(out, static_cast<std::uint32_t>(entry.name.size()));
            put16(out, 0);  // extra field
        };
        const std::size_t local_offset = zip.size();
        put32(zip, 0x04034b50);
        common_fields(zip);
        zip += entry.name;
        zip += stored;

        put32(directory, 0x02014b50);
        put16(directory, 20);  // made by
        common_fields(directory);
        for (int field = 0; field < 3; ++field) put16(directory, 0);  // comment, disk, internal attributes
        put32(directory, 0);                                          // external attributes
        put32(directory, static_cast<std::uint32_t>(local_offset));
        directory += entry.name;
    }
    const std::size_t directory_offset = zip.size();
    zip += directory;
    put32(zip, 0x06054b50);
    put32(zip, 0);  // disks
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put16(zip, static_cast<std::uint32_t>(entries.size()));
    put32(zip, static_cast<std::uint32_t>(directory.size()));
    put32(zip, static_cast<std::uint32_t>(directory_offset));
    put16(zip, 0);  // comment
    return zip;
}

std::uint32_t crc_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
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

// Each large entry lands whole, or fails at its end with the reader's checksum
// message after every byte was written, and no worker thread stays behind.
TEST(InflateAhead, LargeEntriesLandWholeOrFailWithTheChecksumMessage) {
    const std::string content = large_content();
    std::string flipped = content;
    flipped[flipped.size() / 2] ^= 0x20;
    struct Case {
        const char* what;
        std::uint16_t method;
        std::string data;
        std::uint32_t crc;
        bool fails;
    };
    const Case cases[] = {
        {"deflated, intact", kDeflate, content, crc_of(content), false},
        {"stored, intact", kStored, content, crc_of(content), false},
        {"deflated, stored checksum wrong", kDeflate, content, crc_of(content) ^ 1, true},
        {"stored, a byte in the middle changed", kStored, flipped, crc_of(content), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        const std::set<DWORD> before = threads_of_this_process();
        const Status result =
            extract_archive(archive_of({{"big.dat", c.method, c.data, c.crc}}), dir.path(), [](auto, auto) {});
        EXPECT_EQ(threads_started_since(before), std::vector<DWORD>{});
        if (c.fails) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "Cannot extract file: " + to_utf8(dir / L"big.dat") + " (Invalid checksum)");
        } else {
            ASSERT_TRUE(result) << result.error();
        }
        EXPECT_TRUE(read_file(dir / L"big.dat") == c.data) << "the file differs from the entry's data";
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

}  // namespace
}  // namespace tessaly
