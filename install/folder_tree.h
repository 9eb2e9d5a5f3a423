#pragma once
// The installer's own working folders inside the install directory, listed as a
// whole (platform/tree_removal.h removes them). Each folder is listed from its
// own handle, opened relative to the folder that holds it. Nothing is followed
// through a link: a link is one entry.
#include <string>
#include <vector>

#include "platform/result.h"

namespace tessaly {

struct TreeEntry {
    std::wstring relative;  // names joined by '\'
    bool folder;            // a real folder, not a link to one
    bool link = false;      // a link (reparse point) to a file or a folder, listed as itself
};

// Every entry below the folder, each folder before what it holds; a link is
// listed as an entry, never entered. Fails with "{context}: {path} ({error})"
// when a folder cannot be listed.
Result<std::vector<TreeEntry>> entries_below(const std::wstring& root);

// The same entries in no particular order, listed by two threads taking folders
// from one queue: under Wine most of a listing's time is the program's own
// (reading each folder and the attributes of each entry), which two processors share.
Result<std::vector<TreeEntry>> entries_below_unordered(const std::wstring& root);

}  // namespace tessaly
