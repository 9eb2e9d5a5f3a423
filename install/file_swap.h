#pragma once
// Moving an upgrade's staged files into the install directory, each file it
// replaces first moved aside into a backup folder, with every step recorded so
// that a failure can put the earlier files back.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "install/folder_tree.h"
#include "platform/entry_handle.h"
#include "platform/result.h"

namespace tessaly {

// Moves the file, retrying over about a second while something (antivirus, the
// indexer, a program that is just closing) still holds it (retry_while_held).
// The last failure's system error.
Status move_with_retries(const std::wstring& from, const std::wstring& to);

class FileSwap {
public:
    // `staging` holds the new files under their names below `install_dir`;
    // `backup` is an empty folder for the files they replace.
    FileSwap(std::wstring install_dir, std::wstring staging, std::wstring backup);

    // Moves each staged entry (folders before what they hold, each followed by
    // its contents) to its place: the file there goes to the backup folder
    // first. A staged folder moves as a whole where nothing is in its way, or
    // where the earlier folder holds only what the staged one replaces (which
    // then goes to the backup folder as a whole): under Wine each move is a
    // costly round trip, and a game's folders are mostly its own. Otherwise the
    // folder is created when missing and its contents are moved one by one.
    // Never moves anything through a link: a link in the way is refused, where
    // a file or where a folder goes. Stops at the first step that fails, with
    // "Cannot replace existing file: {target} ({error})" or "Cannot create
    // directory: {folder} ({error})". `keeping` holds the comparison keys of
    // the folders in which files of the earlier version stay as they are: such
    // a folder is filled entry by entry without listing what it holds.
    Status swap_in(const std::vector<TreeEntry>& staged, const std::unordered_set<std::string>& keeping = {});

    // Moves the files that the new version no longer carries (relative names)
    // into the backup folder, so that a roll-back brings them back, and then
    // removes each folder above them that this leaves empty and that is not
    // in `kept_folders` (comparison keys of the folders the new version has).
    // A name with no file there (gone already, a folder, a link) is left alone.
    // Fails with "Cannot replace existing file: {target} ({error})".
    Status set_aside(const std::vector<std::wstring>& dropped, const std::unordered_set<std::string>& kept_folders);

    // The earlier folders that went to the backup folder whole (relative names).
    const std::vector<std::wstring>& replaced_folders() const { return replaced_folders_; }

    // How many moves the swap has made.
    std::size_t moves() const { return moves_; }

    // Undoes every step taken, last first: new files go back to the staging
    // folder, earlier files back to their places, created folders are removed.
    // False when a step could not be undone (the backup then still holds what
    // was not put back).
    bool roll_back();

private:
    struct Step {
        std::wstring from;  // a folder this swap created when `to` is empty
        std::wstring to;
        bool removed_folder = false;  // `from` is a folder this swap removed, empty
    };

    Result<bool> move_whole_folder(const std::wstring& relative, std::span<const TreeEntry> staged_contents);
    Status ensure_folder(const std::wstring& relative);
    Status replace_file(const std::wstring& relative);
    Status set_aside_file(const std::wstring& relative);
    void remove_emptied_folders(const std::vector<std::wstring>& dropped,
                                const std::unordered_set<std::string>& kept_folders);
    Status move_aside(const std::wstring& relative);
    Result<const EntryHandle*> opened_folder(const std::wstring& path, std::wstring* location = nullptr);
    Status move(const std::wstring& from, const std::wstring& to);
    bool move_once(const std::wstring& from, const std::wstring& to);  // no retries
    void record_move(const std::wstring& from, const std::wstring& to);
    Status ensure_backup_folder(const std::wstring& relative);
    std::wstring install_dir_;
    std::wstring staging_;
    std::wstring backup_;
    std::vector<Step> steps_;
    std::unordered_set<std::wstring> backup_folders_;  // made below the backup folder
    // The folders that files are moved out of and into, each opened once and
    // closed when the step that opened them ends (a folder does not move while
    // a handle to it is open), with where each one really is.
    struct OpenedFolder {
        EntryHandle handle;
        std::optional<std::wstring> location;
    };
    std::unordered_map<std::wstring, OpenedFolder> opened_folders_;
    std::vector<std::wstring> replaced_folders_;
    std::size_t moves_ = 0;
};

}  // namespace tessaly
