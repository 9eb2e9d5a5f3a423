#pragma once
// The entries of one folder as the file system lists them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_attributes.h"
#include "platform/result.h"

namespace tessaly {

struct DirectoryEntry {
    std::wstring name;
    FileAttributes attributes;  // of the entry itself, a link not followed
    std::uint64_t size = 0;        // bytes of a file
    std::uint64_t last_write = 0;  // FILETIME ticks (100 ns since 1601, UTC)
};

struct DirectoryListing {
    // In the order the file system returns them, without "." and "..".
    std::vector<DirectoryEntry> entries;
    // The system error text when reading an entry failed; the entries before it are listed.
    std::optional<std::string> entry_error;
};

// Lists the folder; fails with the system error text when it cannot be opened for listing.
Result<DirectoryListing> list_directory(std::wstring_view directory);

// The entry at the path as its folder lists it: its name as stored (which may
// differ in case from the path's) and its own attributes. Fails with the
// system error text, such as when nothing is there.
Result<DirectoryEntry> stored_entry(std::wstring_view path);

// The entry at the path (a link not followed), its name as the path spells it,
// read without opening it: under Wine a hundred times cheaper than an open,
// so that many files are looked at in little time. Fails with the system error
// text, such as when nothing is there.
Result<DirectoryEntry> entry_at(std::wstring_view path);

}  // namespace tessaly
