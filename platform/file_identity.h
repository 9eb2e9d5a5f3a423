#pragma once
// What a path names once the system has followed every link: its canonical
// spelling and its identity on the volume.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// A file or folder by volume serial number and file id: two paths with equal
// identities open the same object, however differently they are spelt.
struct FileIdentity {
    std::uint64_t volume_serial = 0;
    std::uint64_t file_id = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of what the path opens (links and junctions followed); nothing
// when it does not exist or cannot be opened.
std::optional<FileIdentity> file_identity(std::wstring_view path);

// The path as the file system resolves it, as GetFinalPathNameByHandleW reports
// it (\\?\C:\...): links followed, each name as stored. Nothing when the path
// does not exist or cannot be opened.
std::optional<std::wstring> canonical_path(std::wstring_view path);

}  // namespace tessaly
