/*
 * Unpacks fixture archives into a temporary sandbox, then checks the files on disk, the progress
 * events and the exact error text. The base fixture holds the sandbox, the archives' extension and
 * the recorded events; the fixtures derived from it only set the extension, so one parameterised
 * test body covers both formats. Events pile up across extractions, so a test that compares them
 * in a loop clears them first. The prefix of an error tells when the fault was found: "Invalid
 * embedded payload" comes before the first write, "Cannot extract file" while an entry is being
 * written. The ZipArchive tests bypass extraction and read entries directly.
 */
#include "install/extract.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "archive/entry_stream.h"
#include "archive/zip_reader.h"
#include "platform/text.h"
#include "temp_dir.h"
#include "unix_link.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// The archives that tests/fixtures/make_archives.py wrote beside the test binary:
// NAME.zip, and NAME.solid in the solid format.
std::string read_archive(const std::string& file_name) {
    wchar_t own[MAX_PATH];
    // The archives are looked up from the test binary's own folder, so the result does not depend
    // on the working directory. The call's return value is the path's length, which bounds the
    // string built from the buffer.
    const fs::path exe(std::wstring(own, GetModuleFileNameW(nullptr, own, MAX_PATH)));
    std::ifstream file(exe.parent_path() / "archives" / file_name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // A missing archive gives an empty string. This is an EXPECT because an ASSERT returns without
    // a value, which a function returning a string cannot do; the test goes on and fails again on
    // the empty bytes.
    EXPECT_FALSE(bytes.str().empty()) << "missing fixture " << file_name;
    return bytes.str();
}

// Binary mode keeps line ends as they are on disk, so sizes and bytes compare exactly. A file that
// cannot be opened reads as "", so a test that expects an empty file must prove in another way
// that it exists.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Every file below the folder, by its relative path with '/' separators.
std::vector<std::string> files_below(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Only regular files are listed, so a folder with nothing in it does not show in the
        // result.
        if (entry.is_regular_file()) files.push_back(to_utf8(fs::relative(entry.path(), root).generic_wstring()));
    }
    // The directory iterator promises no order, so the list is sorted to compare with a literal
    // one. Sorting goes by bytes, which puts capitals first: "Tessaly.exe" comes before
    // "assets/...", and expected lists must be written that way.
    std::sort(files.begin(), files.end());
    return files;
}

// An install directory inside a sandbox folder, so that a write beside it
// shows. It extracts the ZIP archives; see ExtractionOfEitherFormat.
class Extraction : public testing::Test {
protected:
    // The install directory exists and is empty before each test. It lies one level below the
    // sandbox root, so a file that climbs out by one ".." is still inside the sandbox, where
    // files_below can find it.
    Extraction() { sandbox_.make_dir(L"Box"); }

    // Gives the extension from format_ to the name, so extract("basic") reads basic.zip or
    // basic.solid. Progress is appended to events and never cleared here.
    Status extract(const std::string& archive_name) {
        return extract_archive(read_archive(archive_name + "." + format_), dir(),
                               [this](std::uint8_t percent, std::string_view text) {
                                   // The text arrives as a view, so it is copied to outlive the
                                   // callback.
                                   events.emplace_back(percent, std::string(text));
                               });
    }
    std::wstring dir() const { return sandbox_ / L"Box"; }
    std::string dir_text() const { return to_utf8(dir()); }
    fs::path path(const std::wstring& relative) const { return fs::path(dir()) / relative; }

    // Read at each extract() call, so a derived constructor, which runs after this default is set,
    // can still change it.
    std::string format_ = "zip";  // the archives' extension
    fixtures::TempDir sandbox_;
    std::vector<std::pair<int, std::string>> events;
};

// The same cases in each payload format: one extraction, whatever the format.
class ExtractionOfEitherFormat : public Extraction, public testing::WithParamInterface<const char*> {
protected:
    // The parameter is already set when the fixture is constructed, so it can be read here.
    ExtractionOfEitherFormat() { format_ = GetParam(); }
};
// The parameter also serves as the suffix of the test's name, so a new format's name may hold only
// characters that GoogleTest accepts there: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ExtractionOfEitherFormat, testing::Values("zip", "solid"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The solid format's own archives.
class SolidExtraction : public Extraction {
protected:
    SolidExtraction() { format_ = "solid"; }
};

using Events = std::vector<std::pair<int, std::string>>;

TEST_P(ExtractionOfEitherFormat, WritesEveryEntryAndReportsEachOne) {
    ASSERT_TRUE(extract("basic"));
    // Names are expected in UTF-8 with '/', though the files are opened below by wide paths: the
    // bytes E9 9F B3 E6 95 88 are the folder U+97F3 U+6548.
    EXPECT_EQ(files_below(dir()), (std::vector<std::string>{"Tessaly.exe", "assets/levels/level-01.txt",
                                                            "assets/\xE9\x9F\xB3\xE6\x95\x88/\xE5\xBC\x80\xE5\xA7\x8B.txt",
                                                            "desktop-shortcut.ico"}));
    std::string level;
    // Fifty lines of 19 bytes, 950 in all; other tests check the same text by that size alone.
    for (int i = 0; i < 50; ++i) level += "Tessaly level data\n";
    EXPECT_EQ(read_file(path(L"assets\\levels\\level-01.txt")), level);
    EXPECT_EQ(read_file(path(L"assets\\\u97F3\u6548\\\u5F00\u59CB.txt")), "\xE5\xBC\x80\xE5\xA7\x8B");
    // The percentages fit 10 + 66 * i / n, rounded down, after entry i of n. With four entries
    // that is 26.5, 43, 59.5 and 76, hence 26, 43, 59 and 76; the 8 is reported before the first
    // entry.
    EXPECT_EQ(events, (Events{{8, "Reading embedded payload"}, {26, "Extracting files"}, {43, "Extracting files"},
                              {59, "Extracting files"}, {76, "Extracting files"}}));
}

// The three archives go into one directory without clearing it, so the list below is the union of
// their files. The middle name must come out as U+00FC, which is C3 BC in UTF-8, whatever bytes
// the archive stores for it.
TEST_F(Extraction, ReadsStoredEntriesCodePageNamesAndArchiveComments) {
    ASSERT_TRUE(extract("stored"));
    ASSERT_TRUE(extract("cp437_name"));
    ASSERT_TRUE(extract("with_comment"));
    EXPECT_EQ(files_below(dir()), (std::vector<std::string>{"a.txt", "m\xC3\xBCsic.txt", "stored.txt"}));
    EXPECT_EQ(read_file(path(L"stored.txt")).size(), 50u * 19u);
}

TEST_P(ExtractionOfEitherFormat, EmptyArchiveReportsOnlyTheStart) {
    ASSERT_TRUE(extract("empty"));
    // With no entries there is no step to report, so an empty archive succeeds without reaching
    // 76.
    EXPECT_EQ(events, (Events{{8, "Reading embedded payload"}}));
}

TEST_P(ExtractionOfEitherFormat, SkippedEntryKeepsItsPlaceInThePercentages) {
    ASSERT_TRUE(extract("first_skipped"));
    // The skipped entry counts in the total but reports nothing. With three entries the steps are
    // 32, 54 and 76, and the 32 is missing; counting only written entries would give 43 and 76.
    EXPECT_EQ(events, (Events{{8, "Reading embedded payload"}, {54, "Extracting files"}, {76, "Extracting files"}}));
}

// Such names are dropped and the extraction still succeeds, unlike the names in the next test,
// which fail the whole archive.
TEST_P(ExtractionOfEitherFormat, NamesThatLeaveTheDirectoryAreSkippedAndNothingLandsOutside) {
    ASSERT_TRUE(extract("hostile_names"));
    EXPECT_EQ(files_below(dir()), (std::vector<std::string>{"dot.txt", "inside.txt"}));
    // Listing from the sandbox root also catches a file written beside the install directory,
    // which the list above cannot see.
    EXPECT_EQ(files_below(sandbox_.path()), (std::vector<std::string>{"Box/dot.txt", "Box/inside.txt"}));
    // A drive-relative name resolves against the current directory, so that is one of the places
    // to look. The others are the drive's root, the sandbox and the folder that holds the sandbox,
    // where the remaining names would land.
    const fs::path cwd = fs::current_path();
    for (const fs::path& outside : {fs::path(L"C:\\drive-absolute.txt"), fs::path(L"C:\\verbatim.txt"),
                                   fs::path(L"C:\\device.txt"), fs::path(L"C:\\leading-backslash.txt"),
                                   fs::path(L"C:\\leading-slash.txt"), cwd / L"drive-relative.txt",
                                   fs::path(sandbox_.path()).parent_path() / L"escape-parent.txt",
                                   fs::path(sandbox_.path()).parent_path() / L"escape-slash.txt",
                                   fs::path(sandbox_.path()) / L"up-two.txt",
                                   fs::path(sandbox_.path()).parent_path() / L"up-two.txt"}) {
        EXPECT_FALSE(fs::exists(outside)) << outside.string();
    }
}

// Names that Windows would store elsewhere than they say (a device, a stripped
// trailing dot, a data stream, one file over another) are refused before the
// first write, whatever wrote the archive.
TEST_P(ExtractionOfEitherFormat, NamesWindowsWouldStoreElsewhereAreRefusedBeforeAnyFileIsWritten) {
    const std::string device = "is a device name that Windows reserves: ";
    const std::string trailing = "ends in a dot or a space, which Windows removes: ";
    const std::string character = "holds a character that Windows does not allow in a file name: ";
    // Each pair holds the end of the archive's name and the end of the message. Messages quote
    // names as the archive spells them, while the comparison ignores case, treats both separators
    // alike and resolves "..": down\..\A.TXT becomes A.TXT, the same file as a.txt.
    const std::pair<std::string, std::string> cases[] = {
        {"device_in_folder", "entry name " + device + "data\\nul.txt"},
        {"device_bare", "entry name " + device + "NUL"},
        {"device_aux", "entry name " + device + "aux.txt"},
        {"device_com", "entry name " + device + "COM1"},
        {"device_lpt_extension", "entry name " + device + "logs\\lpt9.log"},
        {"device_superscript", "entry name " + device + "com\xC2\xB9.txt"},
        {"device_conin", "entry name " + device + "CONIN$"},
        {"device_blank_before_extension", "entry name " + device + "con .txt"},
        {"trailing_dot", "entry name " + trailing + "notes.txt."},
        {"trailing_space", "entry name " + trailing + "notes.txt "},
        {"trailing_dot_folder", "entry name " + trailing + "folder.\\a.txt"},
        {"stream_colon", "entry name " + character + "Tessaly.exe:Zone.Identifier"},
        {"less_than", "entry name " + character + "a<b.txt"},
        {"pipe", "entry name " + character + "a|b.txt"},
        {"question_mark", "entry name " + character + "a?b.txt"},
        {"asterisk", "entry name " + character + "a*b.txt"},
        {"quote", "entry name " + character + "a\"b.txt"},
        {"control_character", "entry name " + character + "tab\there.txt"},
        {"case_collision", "two entries name the same file: Readme.txt and readme.txt"},
        {"case_collision_in_folder", "two entries name the same file: Assets\\x.txt and assets/X.txt"},
        {"dot_dot_collision", "two entries name the same file: a.txt and down\\..\\A.TXT"},
    };
    for (const auto& [archive, reason] : cases) {
        SCOPED_TRACE(archive);
        events.clear();
        const Status result = extract("windows_name_" + archive);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Invalid embedded payload: " + reason);
        // The start is reported before the names are checked, so a refused archive still leaves
        // this one event.
        EXPECT_EQ(events, (Events{{8, "Reading embedded payload"}}));
        // Stricter than a list of files: a folder created before the refusal would fail this too.
        EXPECT_TRUE(fs::is_empty(dir()));
    }
    // The same file twice is refused too: one of the two would be lost.
    const Status duplicate = extract("duplicate_names");
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error(), "Invalid embedded payload: two entries name the same file: dup.txt and dup.txt");
}

TEST_P(ExtractionOfEitherFormat, ReplacesReadOnlyFilesOfAnEarlierInstall) {
    sandbox_.make_file(L"Box\\Tessaly.exe");
    // Windows refuses to open a read-only file for writing, so the extraction succeeds only if it
    // deals with the attribute first.
    SetFileAttributesW(path(L"Tessaly.exe").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(extract("basic"));
    EXPECT_EQ(read_file(path(L"Tessaly.exe")), "MZ demo");
}

// A damaged structure is refused before anything is written.
TEST_F(Extraction, DamagedArchivesAreRefusedBeforeAnyFileIsWritten) {
    // A cut archive gives the same message as one without an end record, because that record sits
    // at the end of a ZIP file and is the first thing lost. The expected texts are exact, so
    // rewording a message in the reader means changing it here.
    const std::pair<std::string, std::string> cases[] = {
        {"no_end_record", "no end of central directory record"},
        {"truncated_archive", "no end of central directory record"},
        {"data_beyond_directory", "entry data lies outside the archive: a.txt"},
        {"local_header_outside", "local header lies outside the archive: a.txt"},
        {"directory_outside", "central directory lies outside the archive"},
        {"second_local_header_broken", "local header has a bad signature: second.txt"},
        // A count of 0xFFFF without a ZIP64 record is a count like any other.
        {"zip64", "central directory is truncated"},
        {"overlapping", "entries overlap: outer.txt and inner.txt"},
        {"local_name_differs", "local header names another file than its central entry: shown.txt"},
        {"encrypted", "encrypted entries are not supported: secret.txt"},
        {"multi_disk", "multi-disk archives are not supported"},
        {"unsupported_method", "unsupported compression method 12: a.txt"},
        {"zip64_size_wraps", "recorded size is larger than its data can inflate to: a.txt"},
    };
    for (const auto& [archive, reason] : cases) {
        SCOPED_TRACE(archive);
        // Without this the events of the archives before would still be in the list, and the
        // comparison below would fail from the second case on.
        events.clear();
        const Status result = extract(archive);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Invalid embedded payload: " + reason);
        EXPECT_EQ(events, (Events{{8, "Reading embedded payload"}}));
        EXPECT_TRUE(files_below(dir()).empty());
    }
}

// A checksum that the bytes do not have shows only once the file is written, and it stays.
TEST_P(ExtractionOfEitherFormat, AChecksumMismatchNamesTheFileAndKeepsWhatWasWritten) {
    const Status result = extract("crc_mismatch");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Cannot extract file: " + dir_text() + "\\bad.txt (Invalid checksum)");
    // All 950 bytes are on disk although the checksum is wrong, since it can be compared only
    // after the last byte.
    EXPECT_EQ(read_file(path(L"bad.txt")).size(), 950u);
    EXPECT_EQ(read_file(path(L"good.txt")), "good");
}

// Faults inside an entry's data show only while it streams; the file stays as far as it got.
TEST_F(Extraction, DataFaultsNameTheFileAndKeepWhatWasWritten) {
    // The file's name is wide because it is used as a path, and is turned into UTF-8 for the
    // message. The three names differ, so with a directory shared by all cases each existence
    // check speaks for its own archive.
    const std::tuple<std::string, std::wstring, std::string> cases[] = {
        {"crc_mismatch", L"bad.txt", "Invalid checksum"},
        // A small entry is inflated whole, where a cut is one more kind of invalid data.
        {"truncated_deflate", L"short.txt", "invalid compressed data"},
        {"larger_than_recorded", L"bomb.txt", "entry is larger than its recorded size"},
    };
    for (const auto& [archive, file, reason] : cases) {
        SCOPED_TRACE(archive);
        const Status result = extract(archive);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Cannot extract file: " + dir_text() + "\\" + to_utf8(file) + " (" + reason + ")");
        EXPECT_TRUE(fs::exists(path(file)));
    }
    EXPECT_EQ(read_file(path(L"good.txt")), "good");
}

TEST_P(ExtractionOfEitherFormat, AFileWhereAFolderMustGoAndTheReverseFail) {
    const Status file_first = extract("file_where_folder_goes");
    ASSERT_FALSE(file_first);
    // Only the start is compared, since the text in the parentheses is not fixed here; it is
    // printed if the check fails.
    EXPECT_TRUE(file_first.error().starts_with("Cannot create directory: " + dir_text() + "\\thing (")) << file_first.error();

    // The first archive leaves its files behind, and a file named "thing" would stand in the way
    // of the folder that the second one needs.
    fs::remove_all(dir());
    fs::create_directory(dir());
    const Status folder_first = extract("folder_where_file_goes");
    ASSERT_FALSE(folder_first);
    EXPECT_TRUE(folder_first.error().starts_with("Cannot write file: " + dir_text() + "\\thing (")) << folder_first.error();
    // The folder must survive: a file entry does not replace a directory.
    EXPECT_TRUE(fs::is_directory(path(L"thing")));
}

TEST_F(Extraction, ReadsZip64SizesOffsetsAndEndRecords) {
    ASSERT_TRUE(extract("zip64_records"));
    EXPECT_EQ(files_below(dir()), (std::vector<std::string>{"Tessaly.exe", "assets/big.txt"}));
    EXPECT_EQ(read_file(path(L"Tessaly.exe")), "MZ zip64");
    // At 950 bytes the entry is far below the 4 GiB at which a ZIP needs these records, so the
    // fixture stays small.
    EXPECT_EQ(read_file(path(L"assets\\big.txt")).size(), 50u * 19u);
}

// What is below the install directory is never written through: a junction
// where a folder goes, or a link where a file goes, stops the install with a
// clear message (on Windows a link to a file is replaced as itself). Under Wine
// a Unix symbolic link is such a link, and cannot be removed as itself.
TEST_P(ExtractionOfEitherFormat, NeverWritesThroughLinksBelowTheInstallDirectory) {
    // The names outside are chosen to be hit if a link were followed: through "assets" the entry
    // assets\levels\level-01.txt would land on outside\levels\level-01.txt, and Tessaly.exe on
    // victim.exe.
    sandbox_.make_dir(L"outside\\levels");
    std::ofstream(fs::path(sandbox_ / L"outside\\levels\\level-01.txt")) << "theirs";
    std::ofstream(fs::path(sandbox_ / L"outside\\victim.exe")) << "theirs";
    // Each link gets an install directory of its own, because the first one met stops the
    // extraction and would hide the other.
    const std::wstring file_link_dir = sandbox_ / L"FileLink";
    const std::wstring junction_dir = sandbox_ / L"Junction";
    sandbox_.make_dir(L"FileLink");
    sandbox_.make_dir(L"Junction");
    // Link targets are relative to the folder that holds the link, so ".." leads from FileLink or
    // Junction back to the sandbox.
    const fixtures::UnixLink file_link(file_link_dir + L"\\Tessaly.exe", "../outside/victim.exe");
    const fixtures::UnixLink junction(junction_dir + L"\\assets", "../outside");
    if (!file_link.made() || !junction.made()) GTEST_SKIP() << "links need Wine";

    const std::pair<std::wstring, std::string> cases[] = {
        {file_link_dir, "Cannot replace existing file: " + to_utf8(file_link_dir) +
                            "\\Tessaly.exe (a link to another location is in the way, and nothing is changed "
                            "through a link)"},
        {junction_dir, "Cannot create directory: " + to_utf8(junction_dir) +
                           "\\assets (the folder is a link to another location, and the installer writes nothing "
                           "through a link)"},
    };
    for (const auto& [install_dir, message] : cases) {
        // Calls the extraction directly, since extract() writes to Box only.
        const Status result =
            extract_archive(read_archive("basic." + format_), install_dir, [](std::uint8_t, std::string_view) {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), message);
    }
    EXPECT_EQ(read_file(sandbox_ / L"outside\\victim.exe"), "theirs");
    EXPECT_EQ(read_file(sandbox_ / L"outside\\levels\\level-01.txt"), "theirs");
    // Unchanged contents are not enough: this also shows that no new file was created behind a
    // link.
    EXPECT_EQ(files_below(sandbox_ / L"outside"), (std::vector<std::string>{"levels/level-01.txt", "victim.exe"}));
}

// Paths beyond MAX_PATH are written in their extended-length form.
TEST_P(ExtractionOfEitherFormat, WritesEntriesWhosePathPassesMaxPath) {
    ASSERT_TRUE(extract("long_path"));
    std::wstring relative = L"deep";
    // Each round adds 39 characters with its separator, so the relative path has 4 + 7 * 39 + 10 =
    // 287, more than MAX_PATH (260) before the install directory is added.
    for (int i = 0; i < 7; ++i) relative += L"\\a-folder-name-of-forty-characters-long";
    relative += L"\\level.txt";
    // The prefix turns off path normalisation, so the whole path must be absolute and use
    // backslashes only.
    const std::wstring target = L"\\\\?\\" + dir() + L"\\" + relative;
    ASSERT_GT(target.size(), 300u);
    EXPECT_EQ(read_file(target), "far down");
    std::error_code ignored;
    fs::remove_all(L"\\\\?\\" + dir() + L"\\deep", ignored);  // the sandbox's own removal stops at MAX_PATH
}

TEST(ZipArchive, OpensAndStreamsTensOfThousandsOfEntries) {
    // 65535 is the largest count that the 16-bit field of the end record can hold, and also the
    // value that marks a ZIP64 count, so it must be read correctly as a plain number; 70000 does
    // not fit the field at all.
    for (const auto& [name, count] : {std::pair{"entries_65535", 65535u}, std::pair{"entries_70000", 70000u}}) {
        SCOPED_TRACE(name);
        const std::string bytes = read_archive(std::string(name) + ".zip");  // the archive reads it in place
        auto archive = ZipArchive::open(bytes);
        ASSERT_TRUE(archive) << archive.error();
        ASSERT_EQ(archive->size(), count);
        char buffer[16];
        for (std::size_t i = 0; i < count; ++i) {
            const ZipEntry& entry = archive->entry(i);
            // Entry 12345 is named d12\f12345.txt and holds the text 12345, so an entry that is
            // shifted or mixed up with another shows at once.
            ASSERT_EQ(entry.name, "d" + std::to_string(i / 1000) + "\\f" + std::to_string(i) + ".txt");
            auto stream = ZipEntryStream::open(*archive, entry);
            ASSERT_TRUE(stream) << stream.error();
            std::string content;
            for (;;) {
                auto read = stream->read(buffer, sizeof(buffer));
                ASSERT_TRUE(read) << read.error();
                // A read of 0 bytes is the end of the entry, so the loop goes on past the content,
                // at most five digits, until the stream itself says it is done.
                if (*read == 0) break;
                content.append(buffer, *read);
            }
            ASSERT_EQ(content, std::to_string(i));
        }
    }
}

TEST(ZipArchive, EntriesKeepTheirCentralDirectoryOrderAndSizes) {
    auto archive = ZipArchive::open(read_archive("basic.zip"));
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->size(), 4u);
    EXPECT_EQ(archive->entry(0).name, "Tessaly.exe");
    // Index 2 is the archive's own order; sorted by name, as files_below lists them, this file
    // would come second. Names here use backslashes.
    EXPECT_EQ(archive->entry(2).name, "assets\\levels\\level-01.txt");
    EXPECT_EQ(archive->entry(2).uncompressed_size, 950u);
    // Method 8 is deflate in the ZIP format.
    EXPECT_EQ(archive->entry(2).method, 8);
}

// Files span blocks, a block holds several files, and folders and empty files
// hold no bytes: each file gets exactly its bytes, whether the blocks are
// compressed or stored as they are.
TEST_F(SolidExtraction, EntriesAcrossBlocksGetTheirOwnBytes) {
    for (const std::string archive : {"solid_spanning", "solid_spanning_raw"}) {
        SCOPED_TRACE(archive);
        events.clear();
        ASSERT_TRUE(extract(archive));
        EXPECT_EQ(files_below(dir()), (std::vector<std::string>{"a.txt", "big.txt", "empty.txt", "folder/z.txt"}));
        std::string big;
        for (int i = 0; i < 50; ++i) big += "Tessaly level data\n";
        EXPECT_EQ(read_file(path(L"a.txt")), std::string(10, 'a'));
        EXPECT_EQ(read_file(path(L"big.txt")), big);
        // A missing file would read as "" too; the list of files above is what proves that this
        // one exists.
        EXPECT_EQ(read_file(path(L"empty.txt")), "");
        EXPECT_EQ(read_file(path(L"folder\\z.txt")), std::string(54, 'z'));
        // Five steps for four files, because the folder entry takes one as well: 10 + 66 * i / 5
        // gives 23, 36, 49, 62 and 76.
        EXPECT_EQ(events, (Events{{8, "Reading embedded payload"}, {23, "Extracting files"}, {36, "Extracting files"},
                                  {49, "Extracting files"}, {62, "Extracting files"}, {76, "Extracting files"}}));
    }
}

// Each block is compressed beside the one before it: blocks that repeat the
// block before them decode to their files' bytes, and a first block that
// refers to bytes before it (there are none) is damaged.
TEST_F(SolidExtraction, BlocksDecodeBesideTheBlockBeforeThem) {
    ASSERT_TRUE(extract("solid_linked"));
    const std::string stream = read_file(path(L"a.bin")) + read_file(path(L"b.bin"));
    // Checked with ASSERT because substr throws when its start lies past the end of the string.
    // The two files joined give 192 bytes, compared below in steps of 64: bytes 64 to 127 and 128
    // to 191 both equal 0 to 63.
    ASSERT_EQ(stream.size(), 3 * 64u);
    EXPECT_EQ(stream.substr(64, 64), stream.substr(0, 64));
    EXPECT_EQ(stream.substr(128), stream.substr(0, 64));
    EXPECT_EQ(read_file(path(L"c.bin")), stream.substr(0, 30));

    fs::remove_all(dir());
    fs::create_directory(dir());
    const Status result = extract("solid_first_block_refers_before");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Cannot extract file: " + dir_text() + "\\a.bin (damaged block)");
}

// A damaged index is refused before anything is written.
TEST_F(SolidExtraction, DamagedIndexesAreRefusedBeforeAnyFileIsWritten) {
    // Entries must lie end to end in the order of the index, so an overlap, a gap and an offset
    // past its block all break one rule and share one message. 4294967295 is the largest 32-bit
    // value: such a count must be refused as more than the index can hold, not wrap around in a
    // size calculation.
    const std::pair<std::string, std::string> cases[] = {
        {"solid_index_truncated", "index is truncated"},
        {"solid_index_damaged", "index is damaged (its checksum differs)"},
        {"solid_block_outside", "block 14 lies outside the archive"},
        {"solid_data_after_blocks", "data follows the last block"},
        {"solid_overlapping", "entry does not start where the one before it ends: b.txt"},
        {"solid_gap", "entry does not start where the one before it ends: b.txt"},
        {"solid_offset_beyond_block", "entry does not start where the one before it ends: b.txt"},
        {"solid_entry_count_overflows", "index is truncated (entry count 4294967295)"},
        {"solid_block_count_overflows", "index is truncated (block count 4294967295)"},
        {"solid_size_wraps", "entry lies outside the blocks: a.txt"},
        {"solid_size_beyond_blocks", "entry lies outside the blocks: a.txt"},
        {"solid_extra_block", "block count does not match the entries' sizes"},
        {"solid_block_size_zero", "block size 0 is out of range"},
        {"solid_block_size_huge", "block size 4294967295 is out of range"},
        {"solid_folder_with_data", "folder entry has data: folder\\"},
        {"solid_nameless", "entry 0 has no name"},
        {"solid_bytes_after_index", "index has bytes after its last entry"},
    };
    for (const auto& [archive, reason] : cases) {
        SCOPED_TRACE(archive);
        events.clear();
        const Status result = extract(archive);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Invalid embedded payload: " + reason);
        EXPECT_EQ(events, (Events{{8, "Reading embedded payload"}}));
        EXPECT_TRUE(files_below(dir()).empty());
    }
}

// A block that cannot be decoded, or decodes to another size than the index
// says, fails the first file with bytes in it; the files before it stay whole.
TEST_F(SolidExtraction, DamagedBlocksNameTheFirstFileInThem) {
    // These faults lie in the blocks, not in the index, so the extraction has already begun and
    // the message names a file instead of the payload.
    const std::pair<std::string, std::string> cases[] = {
        {"solid_truncated_block", "damaged block"},
        {"solid_garbage_block", "damaged block"},
        {"solid_block_decodes_larger", "block decodes to another size than the index says"},
        {"solid_crc_mismatch", "Invalid checksum"},
    };
    for (const auto& [archive, reason] : cases) {
        SCOPED_TRACE(archive);
        const Status result = extract(archive);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Cannot extract file: " + dir_text() + "\\bad.txt (" + reason + ")");
        EXPECT_EQ(read_file(path(L"good.txt")), "good");
        // The file is there although its data failed; how much it holds is left open, as that
        // depends on the fault.
        EXPECT_TRUE(fs::exists(path(L"bad.txt")));
    }
}

}  // namespace
}  // namespace tessaly
