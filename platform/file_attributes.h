#pragma once
// What the file system records about an entry itself (a link is not followed).
#include <optional>
#include <string_view>

namespace tessaly {

struct FileAttributes {
    unsigned long bits = 0;  // FILE_ATTRIBUTE_*

    bool is_directory() const;
    // A symbolic link, a junction, or another kind of reparse point such as a
    // cloud file's placeholder, which is no link (see is_link).
    bool is_reparse_point() const;
    bool is_readonly() const;
};

// Nothing when the path does not exist or cannot be asked about.
std::optional<FileAttributes> file_attributes(std::wstring_view path);

// Whether a reparse point with this tag stands for another name: a junction, a
// symbolic link and the like (the tag's name-surrogate bit). Every other reparse
// point, such as the placeholder of a file that a sync engine like OneDrive keeps
// in the cloud, is the file or folder itself.
bool is_link_reparse_tag(unsigned long tag);

// Whether the entry opened by the handle (a link not followed), whose own
// attributes are `listed`, is a link: a reparse point, unless its tag, read from
// the handle, says it is none. Wine shows a link as a reparse point only in its
// attributes, and tells no tag from the handle: it stays a link.
bool is_link(void* handle, const FileAttributes& listed);

// The same for the entry at the path; a reparse point that cannot be opened is a link.
bool is_link(std::wstring_view path);

}  // namespace tessaly
