#pragma once
// Files and folders held open by handle for a walk that deletes them. Each entry
// is opened through its folder's handle and without following a link at its own
// name, and deleted through that same handle: what the walk inspects is what it
// deletes, whatever happens to the names meanwhile.
#include <string>
#include <string_view>

#include "platform/directory_listing.h"
#include "platform/result.h"
#include "platform/unique_handle.h"

namespace tessaly {

class EntryHandle {
public:
    // A folder named by its full path, opened for listing only. A link at that
    // name is followed: the caller named the folder it means.
    static Result<EntryHandle> open_folder(std::wstring_view path);

    // A file or folder named by its full path, opened only to ask where it is,
    // links followed.
    static Result<EntryHandle> open_to_locate(std::wstring_view path);

    // A file or folder named by its full path, opened for deletion without
    // following a link at that name; a folder that is no link is opened for
    // listing too. `attributes` are what its listing reports.
    static Result<EntryHandle> open(std::wstring_view path, const FileAttributes& attributes);

    // An entry of this folder, opened as `open` opens a path, relative to this
    // handle: no length limit, and names ending in a dot or a space stay as they are.
    Result<EntryHandle> open_entry(const DirectoryEntry& entry) const;

    // The folder's entries in the order the file system returns them.
    Result<DirectoryListing> list() const;

    // Where the file system has the opened object: its full name in the system's
    // own namespace (\Device\HarddiskVolume3\Games\Box on Windows, \??\C:\Games\Box
    // under Wine), as far as the object was reached by its stored names. Where
    // links are not understood (Wine), a link's handle is its target's, and so is
    // this name. Unlike GetFinalPathNameByHandleW under Wine, it has no length limit.
    Result<std::wstring> location() const;

    // Writes the attributes back without the read-only bit (the handle must have
    // been opened for an entry listed read-only); failures are ignored
    // (the deletion that follows reports what matters).
    void clear_readonly() const;

    // Deletes the opened object once this handle closes (a folder must be empty).
    // POSIX semantics are tried first while `posix_semantics` holds; it is cleared
    // where the system does not offer them, so that a walk stops asking.
    Status delete_on_close(bool& posix_semantics) const;

private:
    explicit EntryHandle(unique_file handle) : handle_(std::move(handle)) {}

    unique_file handle_;
};

}  // namespace tessaly
