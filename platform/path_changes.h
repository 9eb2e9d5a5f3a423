#pragma once
// Changes to the entry that a path names: created, written, renamed, deleted.
// Each acts on the entry itself, never on what a link there leads to. For a
// folder tree, or anything reached from a folder already open, the handle-based
// pieces serve (entry_handle, tree_removal); these are for where a path is all
// there is. Paths may be in extended-length form (\\?\) for names beyond
// MAX_PATH. A failure is the system's error text alone; the caller names the
// operation and the path.
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Creates one directory whose parent exists. Fails when anything (a link too) is already there.
Status create_directory(std::wstring_view path);

// Creates the directory and every missing ancestor; an existing directory is fine.
Status create_directories(std::wstring_view path);

// Writes the bytes into a new file at the path; fails when anything is already there.
Status write_new_file(std::wstring_view path, std::string_view bytes);

// Creates the file, or truncates it, and writes exactly these bytes.
Status write_whole_file(std::wstring_view path, std::string_view bytes);

// Moves `from` over `to`, replacing a file (or a link, as itself) there.
Status rename_replacing(std::wstring_view from, std::wstring_view to);

// Renames the entry (a folder with all it holds), failing when anything is at `to` already.
Status rename_without_replacing(std::wstring_view from, std::wstring_view to);

// Deletes the file, or the link (to a file or a folder), at the path: the
// entry itself, never its target, opened as itself and deleted through that
// handle, retried while another program lets go of it. A read-only attribute
// is no obstacle. Where the system cannot tell that the path's entry is itself
// (Wine shows a link to a file as that file), it fails and changes nothing.
Status delete_entry_itself(std::wstring_view path);

// Deletes a file (or a link to one, as the link) by name, once.
Status delete_file(std::wstring_view path);

// Removes an empty directory, or a link or junction to a directory as the link itself.
Status remove_directory(std::wstring_view path);

// Clears the read-only attribute of whatever is at the path, keeping every other
// attribute, so that it can be replaced or deleted. Every failure is ignored:
// the operation that follows reports what matters.
void clear_readonly_attribute(std::wstring_view path);

}  // namespace tessaly
