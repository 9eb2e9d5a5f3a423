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

// The code of open_itself's refusal of a link it will not go through
// (ERROR_REPARSE_POINT_ENCOUNTERED, which mingw-w64's headers lack).
inline constexpr unsigned long kLinkNotFollowedCode = 4395;

class EntryHandle {
public:
    // A folder named by its full path, opened for listing only. A link at that
    // name is followed: the caller named the folder it means.
    static Result<EntryHandle> open_folder(std::wstring_view path);

    // The same, and held: while this handle is open, no program can rename,
    // move or delete the folder, and so nothing (a link) can take its place.
    static Result<EntryHandle> open_folder_held(std::wstring_view path);

    // A file or folder named by its full path, opened only to ask where it is,
    // links followed.
    static Result<EntryHandle> open_to_locate(std::wstring_view path);

    // A file or folder named by its full path, opened for deletion without
    // following a link at that name; a folder is opened for listing too.
    // `attributes` are what its listing reports.
    static Result<EntryHandle> open(std::wstring_view path, const FileAttributes& attributes);

    // The entry at the path, opened as `open` opens it (or for reading its bytes),
    // and only when the handle is that entry of its folder, not what a link there
    // leads to (where the system follows links anyway, as Wine does). Refuses
    // when the system cannot tell where the handle leads. Nothing there fails
    // with the system's "not found" code.
    enum class Purpose { Delete, Read };
    static Result<EntryHandle> open_itself(std::wstring_view path, Purpose purpose = Purpose::Delete);

    // At most `limit` bytes from the start of a file opened for reading.
    Result<std::string> read_up_to(std::size_t limit) const;

    // The next bytes of a file opened for reading, up to `size` of them into
    // `buffer`; 0 at its end.
    Result<std::size_t> read_some(char* buffer, std::size_t size) const;

    // An entry of this folder, opened as `open` opens a path (or a file for
    // reading its bytes), relative to this handle: no length limit, and names
    // ending in a dot or a space stay as they are.
    Result<EntryHandle> open_entry(const DirectoryEntry& entry, Purpose purpose = Purpose::Delete) const;

    // The folder's entries in the order the file system returns them.
    Result<DirectoryListing> list() const;

    // Where the file system has the opened object: its full name in the system's
    // own namespace (\Device\HarddiskVolume3\Games\Box on Windows, \??\C:\Games\Box
    // under Wine), as far as the object was reached by its stored names. Where
    // links are not understood (Wine), a link's handle is its target's, and so is
    // this name. Unlike GetFinalPathNameByHandleW under Wine, it has no length limit.
    Result<std::wstring> location() const;

    // The opened object's own attributes.
    Result<FileAttributes> attributes() const;

    // Renames the opened entry itself (a link as the link) to another name in
    // the same folder; fails when anything has that name. The handle must have
    // been opened for deletion.
    Status rename_within_folder(std::wstring_view new_name) const;

    // Moves the opened entry itself (a link as the link) into `folder` under
    // `name`, in place of whatever file has that name there. The handle must
    // have been opened for deletion.
    Status move_into(const EntryHandle& folder, std::wstring_view name) const;

    // Whether the opened entry, listed with these attributes, is a link (see is_link).
    bool is_link(const FileAttributes& listed) const;

    // Deletes the opened object once this handle closes (a folder must be empty),
    // read-only or not. POSIX semantics are tried first while `posix_semantics`
    // holds: the name goes at once, even while another program holds the file
    // open. It is cleared where the system does not offer them, so that a walk
    // stops asking. Without them a read-only entry refuses the delete, and the
    // bit is cleared for a second try; it belongs to the file, not the name, so it
    // is cleared only on a file that has no other name, which may lie outside the folder.
    Status delete_itself(bool& posix_semantics) const;

private:
    explicit EntryHandle(unique_file handle) : handle_(std::move(handle)) {}
    // Renames the opened entry to `name` relative to `folder` (none: its own folder).
    Status rename(void* folder, std::wstring_view name, bool replace) const;

    unique_file handle_;
};

}  // namespace tessaly
