/*
 * Checks the text record of installed files and the upgrade plan made from it. One sample record
 * is formatted, parsed back, then written to a temporary folder and read again, so that the text
 * form, the parser and the file functions are held to one another. The last test takes a record of
 * files on disk, alters it entry by entry, and checks which payload files a plan writes, keeps or
 * drops, first by size and time and then by content.
 */
#include "install/install_record.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "install/install_plan.h"
#include "temp_dir.h"

namespace tessaly {
namespace {

// Gives an empty string for a file that cannot be opened, so a missing file shows up as a failed
// comparison. The unnamed stream lives to the end of the statement, which keeps its buffer valid
// while it is copied.
std::string read_file(const std::wstring& path) {
    std::ostringstream content;
    content << std::ifstream(std::filesystem::path(path), std::ios::binary).rdbuf();
    return content.str();
}

// Replaces what the file held before, and binary mode keeps each \n one byte, so the size on disk
// is the length of the content.
void write_file(const std::wstring& path, std::string_view content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(std::filesystem::path(path), std::ios::binary) << content;
}

// 2026-12-15T01:06:45.1234567Z in FILETIME ticks.
constexpr std::uint64_t kSomeTime = 134417704051234567;

// Entries at the edges of the format: a name with spaces and non-ASCII letters, a size, CRC and
// time of zero, a size of 2^33 that does not fit in 32 bits, and two times one tick apart.
const InstallRecord kRecord{"1.0.0",
                            {{L"Tessaly.exe", 18094080, 0x0badf00d, kSomeTime},
                             {L"\u65E5\u672C\u8A9E\\read me.txt", 0, 0, 0},
                             {L"data\\deep\\pack.bin", 1ull << 33, 0xffffffff, kSomeTime + 1}}};

TEST(InstallRecord, IsTextThatAPersonReadsAndThatReadsBackTheSame) {
    const std::string text = format_install_record(kRecord);
    // The fraction has seven digits because a FILETIME tick is 100 ns; with fewer, the first and
    // last entries would read back with the same time. Tick 0 is the start of 1601. The name
    // stands after a tab, so its spaces need no quoting.
    EXPECT_EQ(text,
              "format=1\napp=CorvelDemoBox\nversion=1.0.0\n"
              "file\t18094080\t0badf00d\t2026-12-15T01:06:45.1234567Z\tTessaly.exe\n"
              "file\t0\t00000000\t1601-01-01T00:00:00.0000000Z\t\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\\read me.txt\n"
              "file\t8589934592\tffffffff\t2026-12-15T01:06:45.1234568Z\tdata\\deep\\pack.bin\n");
    EXPECT_EQ(parse_install_record(text), kRecord);
}

TEST(InstallRecord, SkipsWhatALaterVersionAddsAndRefusesWhatItCannotRead) {
    const std::string head = "format=1\napp=CorvelDemoBox\nversion=1.0.0\n";
    const std::string file = "file\t5\t0000000a\t2026-12-15T01:06:45.1234567Z\ta.txt\n";
    // Two unknown lines and one extra field after a name: both files must still come out, the
    // second as b.txt without the extra field.
    const auto later = parse_install_record(head + "signed-by=Corvel\n" + file + "folder\tdata\n" +
                                            "file\t5\t0000000a\t2026-12-15T01:06:45.1234567Z\tb.txt\textra\n");
    ASSERT_TRUE(later) << later.error();
    ASSERT_EQ(later->files.size(), 2u);
    EXPECT_EQ(later->files[1].relative, L"b.txt");

    struct Case {
        std::string text;
        std::string error;
    };
    // After the two format cases, each text spoils one field of a file line: a size in letters, a
    // CRC of four digits, 30 February, a time without its fraction, an empty name.
    const Case cases[] = {
        {"", "the record does not begin with format=1"},
        {"format=2\n" + file, "the record does not begin with format=1"},
        {head + "file\tfive\t0000000a\t2026-12-15T01:06:45.1234567Z\ta.txt\n", "line 4 of the record cannot be read"},
        {head + "file\t5\t000a\t2026-12-15T01:06:45.1234567Z\ta.txt\n", "line 4 of the record cannot be read"},
        {head + "file\t5\t0000000a\t2026-02-30T01:06:45.1234567Z\ta.txt\n", "line 4 of the record cannot be read"},
        {head + "file\t5\t0000000a\t2026-12-15T01:06:45Z\ta.txt\n", "line 4 of the record cannot be read"},
        {head + file + "file\t5\t0000000a\t2026-12-15T01:06:45.1234567Z\t\n", "line 5 of the record cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_install_record(c.text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error);
    }
}

TEST(InstallRecord, IsWrittenWholeOverTheEarlierOneAndReadBack) {
    const fixtures::TempDir dir;
    // Two levels of result: a folder without a record is a success that holds nothing, while a
    // record that cannot be read is an error, as at the end of this test.
    const auto none = read_install_record(dir.path());
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none);

    write_file(dir / L".corvel-files", "an earlier record");
    ASSERT_TRUE(write_install_record(dir.path(), kRecord));
    EXPECT_EQ(read_file(dir / L".corvel-files"), format_install_record(kRecord));
    EXPECT_FALSE(std::filesystem::exists(dir / L".corvel-files.tmp"));
    const auto read = read_install_record(dir.path());
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(**read, kRecord);

    write_file(dir / L".corvel-files", "format=1\nfile\tbroken\n");
    const auto broken = read_install_record(dir.path());
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "Cannot read install record: " + std::filesystem::path(dir / L".corvel-files").string() +
                                  " (line 2 of the record cannot be read)");
}

// The decision of an upgrade: a file the payload carries as the record has it,
// and that is still as it was placed, stays; every other payload file is
// written; a recorded file the payload does not name is dropped; a file on
// neither list is not looked at.
TEST(PlanInstall, WritesOnlyWhatChangedAndDropsWhatThePayloadNoLongerNames) {
    const fixtures::TempDir dir;
    for (const auto* name : {L"same.txt", L"touched.txt", L"other-size.txt", L"gone-from-b.txt", L"player.sav"}) {
        write_file(dir / name, "12345");
    }
    // Each file's number is also its index here, and the plans below are checked against these
    // numbers.
    const std::vector<PayloadFile> payload = {
        {0, L"same.txt", 5, 1},
        {1, L"touched.txt", 5, 2},     // its last-write time is not the recorded one
        {2, L"other-size.txt", 5, 3},  // the record has another size
        {3, L"changed-in-b.txt", 5, 9},
        {4, L"missing.txt", 5, 5},
    };
    // The listing's times, as the record holds them after an install.
    InstallRecord record = record_of_install(dir.path(), "1.0.0", payload);
    // The record lists files in payload order, so index 1 is touched.txt. One tick of difference
    // is enough to count as changed.
    record.files[1].last_write += 1;
    record.files[2].size = 4;
    record.files[3] = {L"changed-in-b.txt", 5, 8, 0};
    record.files.push_back({L"gone-from-b.txt", 5, 7, 0});

    const InstallPlan by_time = plan_install(dir.path(), payload, record, ContentCheck::SizeAndTime);
    // File 1 differs in time, 2 in recorded size (4 against 5), 3 in CRC (8 against 9), and 4 is
    // not on disk.
    EXPECT_EQ(by_time.to_write, (std::vector<std::size_t>{1, 2, 3, 4}));
    EXPECT_EQ(by_time.dropped, (std::vector<std::wstring>{L"gone-from-b.txt"}));
    ASSERT_EQ(by_time.kept.size(), 1u);
    EXPECT_EQ(by_time.kept[0].position, 0u);
    // The record after such an upgrade takes the kept file's time from the plan: the same as the folder shows.
    EXPECT_EQ(record_of_install(dir.path(), "1.0.0", payload, &by_time), record_of_install(dir.path(), "1.0.0", payload));

    // Without a record nothing shows that same.txt is as it was placed, so it is written too, and
    // gone-from-b.txt is not dropped because only a record can name it.
    const InstallPlan without_record = plan_install(dir.path(), payload, std::nullopt, ContentCheck::SizeAndTime);
    EXPECT_EQ(without_record.to_write, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(without_record.dropped.empty());

    // By content: "12345" has CRC-32 cbf53a1c; only a file with it stays.
    std::vector<PayloadFile> by_crc = payload;
    by_crc[1].crc32 = 0xcbf53a1c;
    const InstallPlan repaired = plan_install(dir.path(), by_crc, record, ContentCheck::Content);
    // File 1 now stays although its recorded time and CRC both differ, since its bytes match the
    // payload. File 0 is written although its size and time match, because its payload CRC of 1 is
    // not that of "12345".
    EXPECT_EQ(repaired.to_write, (std::vector<std::size_t>{0, 2, 3, 4}));
}

}  // namespace
}  // namespace tessaly
