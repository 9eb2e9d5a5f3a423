#pragma once
// What an install put in its folder: the product version and, for each file
// the payload placed, its name, size, CRC-32 and last-write time as written.
// Kept beside the marker as a text file that a person can read and that a
// later version can extend: a reader skips lines and keys it does not know.
//
//   format=1
//   app=CorvelDemoBox
//   version=1.0.0
//   file<TAB>size<TAB>crc32 (8 hex digits)<TAB>last write (UTC, 100 ns)<TAB>relative name
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace tessaly {

struct RecordedFile {
    std::wstring relative;  // names joined by '\'
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t last_write = 0;  // FILETIME ticks, UTC

    bool operator==(const RecordedFile&) const = default;
};

struct InstallRecord {
    std::string version;
    std::vector<RecordedFile> files;

    bool operator==(const InstallRecord&) const = default;
};

std::string format_install_record(const InstallRecord& record);

// Fails with a short description of the first line that cannot be read.
Result<InstallRecord> parse_install_record(std::string_view text);

// The record in the install directory; nothing when there is none (an install
// made before records were kept). Fails when one is there but cannot be read.
Result<std::optional<InstallRecord>> read_install_record(const std::wstring& install_dir);

// Writes the record to a temporary name, flushes it to the disk and renames it
// over the earlier one, so that the record in place is always whole. Fails
// with "Cannot write install record: {path} ({error})".
Status write_install_record(const std::wstring& install_dir, const InstallRecord& record);

}  // namespace tessaly
