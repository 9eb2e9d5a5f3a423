#pragma once
// What the file system records about an entry itself (a link is not followed).
#include <optional>
#include <string_view>

namespace tessaly {

struct FileAttributes {
    unsigned long bits = 0;  // FILE_ATTRIBUTE_*

    bool is_directory() const;
    // A symbolic link or a junction (or another kind of reparse point).
    bool is_reparse_point() const;
    bool is_readonly() const;
};

// Nothing when the path does not exist or cannot be asked about.
std::optional<FileAttributes> file_attributes(std::wstring_view path);

bool path_exists(std::wstring_view path);

}  // namespace tessaly
