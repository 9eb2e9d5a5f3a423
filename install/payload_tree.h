#pragma once
// The entries that the extraction of a payload writes, as a tree below the
// folder it extracts into, known from the archive's names without listing that
// folder (under Wine, listing a large tree takes a fifth of a second).
#include <string>
#include <vector>

#include "install/folder_tree.h"

namespace tessaly {

// Every file and folder that extracting an archive with these entry names
// (UTF-8) writes, the folders its files need included, each folder before what it holds and followed by all of
// it, as entries_below() would list them. Names that Windows takes as the same
// (a folder named with other case) are one entry, spelt as first named, as the
// extraction creates it. Entries whose names lead nowhere inside are left out,
// as the extraction skips them.
std::vector<TreeEntry> payload_tree(const std::vector<std::string>& entry_names);

}  // namespace tessaly
