#include "install/install_record.h"

#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "platform/entry_handle.h"
#include "platform/error_kind.h"
#include "platform/error_text.h"
#include "platform/long_path.h"
#include "platform/output_file.h"
#include "platform/path_changes.h"
#include "platform/path_components.h"
#include "platform/text.h"
#include "platform/tree_removal.h"
#include "product/product.h"

namespace tessaly {
namespace {

constexpr std::string_view kFormatLine = "format=1";
constexpr std::string_view kFileKey = "file";
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01, where FILETIME counts from, to 1970-01-01.
constexpr std::int64_t kSecondsBefore1970 = 11'644'473'600;
// A record larger than this is no record of ours.
constexpr std::size_t kLargestRecord = 256u << 20;

// "2026-12-15T01:06:45.1234567Z": every tick kept, and readable.
std::string time_text(std::uint64_t ticks) {
    using namespace std::chrono;
    const std::int64_t seconds = static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsBefore1970;
    const sys_seconds at{std::chrono::seconds(seconds)};
    const sys_days day = floor<days>(at);
    const year_month_day date(day);
    const hh_mm_ss clock(at - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    std::string result(text);
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%07" PRIu64, ticks % kTicksPerSecond);
    result.insert(result.size() - 1, fraction);
    return result;
}

template <class Number>
std::optional<Number> number_of(std::string_view text, int base = 10) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// One field of a fixed-width time: exactly `width` decimal digits at `at`.
std::optional<unsigned> digits_at(std::string_view text, std::size_t at, std::size_t width) {
    const std::string_view field = text.substr(at, width);
    if (field.size() != width) return std::nullopt;
    return number_of<unsigned>(field);
}

// Reads back exactly what time_text writes. Parsed by hand: the C library's
// sscanf brings some 30 KB of scanning and floating-point code into the executable.
std::optional<std::uint64_t> time_of(std::string_view text) {
    using namespace std::chrono;
    constexpr std::string_view kShape = "0000-00-00T00:00:00.0000000Z";
    if (text.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] != '0' && text[i] != kShape[i]) return std::nullopt;
    }
    const auto y = digits_at(text, 0, 4), mo = digits_at(text, 5, 2), d = digits_at(text, 8, 2);
    const auto h = digits_at(text, 11, 2), mi = digits_at(text, 14, 2), s = digits_at(text, 17, 2);
    const auto fraction = digits_at(text, 20, 7);
    if (!y || !mo || !d || !h || !mi || !s || !fraction) return std::nullopt;
    const year_month_day date{year(static_cast<int>(*y)), month(*mo), day(*d)};
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const std::int64_t seconds =
        sys_days(date).time_since_epoch().count() * 86400 + *h * 3600 + *mi * 60 + *s + kSecondsBefore1970;
    if (seconds < 0) return std::nullopt;
    return static_cast<std::uint64_t>(seconds) * kTicksPerSecond + *fraction;
}

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

std::optional<RecordedFile> file_of(std::string_view line) {
    const auto fields = fields_of(line);
    if (fields.size() < 5 || fields[4].empty()) return std::nullopt;
    const auto size = number_of<std::uint64_t>(fields[1]);
    const auto crc = fields[2].size() == 8 ? number_of<std::uint32_t>(fields[2], 16) : std::nullopt;
    const auto written = time_of(fields[3]);
    if (!size || !crc || !written) return std::nullopt;
    return RecordedFile{to_utf16(fields[4]), *size, *crc, *written};
}

std::wstring record_path(const std::wstring& install_dir) { return join_path(install_dir, product::kRecordFileName); }

// Grows with what the file holds: a record is read in full, but a buffer for
// the largest one would cost more than the read.
Result<std::string> read_whole(const EntryHandle& file) {
    std::string text;
    std::size_t filled = 0;
    for (std::size_t chunk = 64u << 10;;) {
        text.resize(filled + chunk);
        auto count = file.read_some(text.data() + filled, chunk);
        if (!count) return failure(count.error());
        if (*count == 0) break;
        filled += *count;
        if (filled > kLargestRecord) return failure("the record is larger than any record of this program");
    }
    text.resize(filled);
    return text;
}

Status write_record_file(const std::wstring& partial, const std::string& text) {
    // What a killed run left at the temporary name goes first, as itself.
    (void)remove_tree(partial);
    auto file = OutputFile::create_new(extended_length_path(partial));
    if (!file) return failure(file.error());
    if (auto written = file->write(text); !written) return written;
    return file->flush();
}

}  // namespace

std::string format_install_record(const InstallRecord& record) {
    std::string text;
    text.reserve(64 + record.files.size() * 96);
    text += kFormatLine;
    text += "\napp=" + to_utf8(product::kFolderName) + "\nversion=" + record.version + "\n";
    char crc[9];
    for (const RecordedFile& file : record.files) {
        std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(file.crc32));
        text += std::string(kFileKey) + '\t' + std::to_string(file.size) + '\t' + crc + '\t' +
                time_text(file.last_write) + '\t' + to_utf8(file.relative) + '\n';
    }
    return text;
}

Result<InstallRecord> parse_install_record(std::string_view text) {
    if (!text.starts_with(std::string(kFormatLine) + "\n")) return failure("the record does not begin with " + std::string(kFormatLine));
    InstallRecord record;
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        if (line.starts_with("version=")) {
            record.version = std::string(line.substr(8));
        } else if (line.starts_with(std::string(kFileKey) + '\t')) {
            auto file = file_of(line);
            if (!file) return failure("line " + std::to_string(number) + " of the record cannot be read");
            record.files.push_back(std::move(*file));
        }
        // Any other line is something a later version added: it is skipped.
    }
    return record;
}

Result<std::optional<InstallRecord>> read_install_record(const std::wstring& install_dir) {
    const std::wstring path = record_path(install_dir);
    auto file = EntryHandle::open_itself(extended_length_path(path), EntryHandle::Purpose::Read);
    if (!file) {
        if (is_missing(file.error())) return std::optional<InstallRecord>();
        return failure(file_error("Cannot read install record", path, file.error()));
    }
    auto text = read_whole(*file);
    if (!text) return failure(file_error("Cannot read install record", path, text.error()));
    auto record = parse_install_record(*text);
    if (!record) return failure(file_error("Cannot read install record", path, record.error()));
    return std::optional<InstallRecord>(std::move(*record));
}

Status write_install_record(const std::wstring& install_dir, const InstallRecord& record) {
    const std::wstring path = record_path(install_dir);
    const std::wstring partial = path + L".tmp";
    if (auto written = write_record_file(partial, format_install_record(record)); !written) {
        (void)remove_tree(partial);
        return failure(file_error("Cannot write install record", path, written.error()));
    }
    // A link in the record's place is replaced as itself; nothing is written through it.
    if (auto renamed = rename_replacing(extended_length_path(partial), extended_length_path(path)); !renamed) {
        (void)remove_tree(partial);
        return failure(file_error("Cannot write install record", path, renamed.error()));
    }
    return {};
}

}  // namespace tessaly
