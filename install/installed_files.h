#pragma once
// What the install directory holds at the names the payload and the record
// know. The folders on the way to those names are walked by handle, each
// opened relative to its own folder's handle and listed once (a file's size
// and last-write time come from its folder's listing, not from a call of its
// own); a folder that is a link is neither entered nor listed, and a file is
// read through its folder's handle as itself. Two threads share the work:
// under Wine each call is a round trip to the Wine server.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/directory_listing.h"
#include "platform/entry_handle.h"

namespace tessaly {

struct FoundFile {
    std::uint64_t size = 0;
    std::uint64_t last_write = 0;  // FILETIME ticks, UTC
};

class InstalledFiles {
public:
    // Walks the folders that lead to the relative names below the install directory.
    static InstalledFiles find(const std::wstring& install_dir, const std::vector<std::wstring>& relatives);

    // The regular file (no folder, no link) at the relative name; nothing
    // when nothing or something else is there.
    std::optional<FoundFile> file(const std::wstring& relative) const;

    // The CRC-32 of each file's content, read on two threads; nothing for a
    // file that was not found or cannot be read.
    std::vector<std::optional<std::uint32_t>> content_crcs(const std::vector<std::wstring>& relatives) const;

private:
    struct Folder {
        EntryHandle handle;
        std::unordered_map<std::string, DirectoryEntry> entries;  // by the keys of their names
    };
    const Folder* folder_of(const std::wstring& relative) const;
    const DirectoryEntry* file_entry(const std::wstring& relative) const;

    std::unordered_map<std::string, std::unique_ptr<Folder>> folders_;  // by the keys of their relative names
};

}  // namespace tessaly
