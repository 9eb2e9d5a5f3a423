#pragma once
// What the install directory holds at the names the payload and the record
// know. Each file's size and last-write time are read without opening it, as
// is each folder on the way (under Wine a query by name costs a hundredth of
// an open or a listing); a name below a folder that is a link counts as
// nothing there. A file's content is read through its folder's handle, opened
// as itself, on two threads. Answers go by the names' positions in the list
// that was looked at.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory_listing.h"

namespace tessaly {

struct FoundFile {
    std::uint64_t size = 0;
    std::uint64_t last_write = 0;  // FILETIME ticks, UTC
};

class InstalledFiles {
public:
    // Looks at the relative names below the install directory.
    static InstalledFiles find(const std::wstring& install_dir, const std::vector<std::wstring>& relatives);

    // The regular file (no folder, no link) at the name in that position;
    // nothing when nothing or something else is there.
    std::optional<FoundFile> file(std::size_t position) const;

    // The CRC-32 of the content of each file at those positions, read on two
    // threads; nothing for a file that was not found or cannot be read as itself.
    std::vector<std::optional<std::uint32_t>> content_crcs(const std::vector<std::size_t>& positions) const;

private:
    std::wstring install_dir_;
    std::vector<std::wstring> relatives_;
    std::vector<std::optional<DirectoryEntry>> files_;  // by position
};

}  // namespace tessaly
