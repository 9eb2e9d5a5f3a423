#include "install/folder_tree.h"

#include <deque>
#include <mutex>
#include <optional>

#include "platform/comparison_key.h"
#include "platform/entry_handle.h"
#include "platform/error_text.h"
#include "platform/path_components.h"
#include "platform/slim_lock.h"
#include "platform/thread.h"

namespace tessaly {
namespace {

// A folder of the tree, held open: its path relative to the root ("" for the root).
struct OpenFolder {
    std::wstring relative;
    EntryHandle handle;
};

// Where the file system has the tree's root; a folder listed inside it must lie
// exactly at its own name below it (where the system does not show a link as a
// link, as Wine does not, the handle leads to the link's target).
class TreeRoot {
public:
    static Result<TreeRoot> open(const std::wstring& path) {
        auto folder = EntryHandle::open_folder(path);
        if (!folder) return failure(file_error("Cannot list directory", path, folder.error()));
        auto location = folder->location();
        if (!location) return failure(file_error("Cannot list directory", path, location.error()));
        return TreeRoot(path, std::move(*location), std::move(*folder));
    }

    const std::wstring& path() const { return path_; }
    OpenFolder take_root() { return {L"", std::move(*handle_)}; }

    // Whether the opened folder is the one at `relative` and not what a link there leads to.
    bool holds_at(const EntryHandle& folder, const std::wstring& relative) const {
        auto location = folder.location();
        return location && same_comparison_key(*location, join_path(location_, relative));
    }

private:
    TreeRoot(std::wstring path, std::wstring location, EntryHandle handle)
        : path_(std::move(path)), location_(std::move(location)), handle_(std::move(handle)) {}

    std::wstring path_;
    std::wstring location_;
    std::optional<EntryHandle> handle_;
};

// The entries of one open folder, without descending; the real folders among
// them are opened relative to it and added to `subfolders`. A link is an entry,
// never entered.
Result<std::vector<TreeEntry>> list_one(const TreeRoot& root, const OpenFolder& folder,
                                        std::vector<OpenFolder>& subfolders) {
    const std::wstring path = folder.relative.empty() ? root.path() : join_path(root.path(), folder.relative);
    auto listing = folder.handle.list();
    if (!listing) return failure(file_error("Cannot list directory", path, listing.error()));
    if (listing->entry_error) return failure(file_error("Cannot list directory", path, *listing->entry_error));
    std::vector<TreeEntry> entries;
    for (const DirectoryEntry& entry : listing->entries) {
        std::wstring relative = folder.relative.empty() ? entry.name : folder.relative + L'\\' + entry.name;
        bool link = entry.attributes.is_reparse_point();
        if (entry.attributes.is_directory() && !link) {
            auto opened = folder.handle.open_entry(entry);
            if (!opened) return failure(file_error("Cannot list directory", join_path(path, entry.name), opened.error()));
            link = !root.holds_at(*opened, relative);
            if (!link) subfolders.push_back({relative, std::move(*opened)});
        }
        entries.push_back({std::move(relative), entry.attributes.is_directory() && !link, link});
    }
    return entries;
}

Status list_into(const TreeRoot& root, const OpenFolder& folder, std::vector<TreeEntry>& entries) {
    std::vector<OpenFolder> subfolders;
    auto listed = list_one(root, folder, subfolders);
    if (!listed) return failure(listed.error());
    auto next = subfolders.begin();
    for (TreeEntry& entry : *listed) {
        const bool descend = entry.folder;
        entries.push_back(std::move(entry));
        if (!descend) continue;
        if (auto deeper = list_into(root, *next++, entries); !deeper) return deeper;
    }
    return {};
}

// The folders still to list, shared by the threads that list them.
class ListingQueue {
public:
    explicit ListingQueue(TreeRoot root) : root_(std::move(root)) { pending_.push_back(root_.take_root()); }

    // Lists folders until none is left or one fails; any thread may run it.
    void work() {
        while (auto folder = next()) {
            std::vector<OpenFolder> subfolders;
            auto listed = list_one(root_, *folder, subfolders);
            std::lock_guard lock(lock_);
            --busy_;
            if (!listed) {
                if (!error_) error_ = listed.error();
            } else {
                for (OpenFolder& subfolder : subfolders) pending_.push_back(std::move(subfolder));
                for (TreeEntry& entry : *listed) entries_.push_back(std::move(entry));
            }
            wake_.notify_all();
        }
    }

    // Takes no lock and moves the entries out, so call it once, after both threads have finished.
    Result<std::vector<TreeEntry>> result() {
        if (error_) return failure(*error_);
        return std::move(entries_);
    }

private:
    // The next folder to list; nothing once all are listed (or one failed).
    std::optional<OpenFolder> next() {
        std::lock_guard lock(lock_);
        wake_.wait(lock_, [this] { return !pending_.empty() || busy_ == 0 || error_; });
        if (pending_.empty() || error_) return std::nullopt;
        ++busy_;
        OpenFolder folder = std::move(pending_.front());
        pending_.pop_front();
        return folder;
    }

    TreeRoot root_;
    SlimLock lock_;
    SlimCondition wake_;
    std::deque<OpenFolder> pending_;
    std::size_t busy_ = 0;
    std::vector<TreeEntry> entries_;
    std::optional<std::string> error_;
};

}  // namespace

Result<std::vector<TreeEntry>> entries_below_unordered(const std::wstring& root) {
    auto opened = TreeRoot::open(root);
    if (!opened) return failure(opened.error());
    ListingQueue queue(std::move(*opened));
    {
        // Without a second thread the caller lists alone.
        auto helper = JoinedThread::start([&queue] { queue.work(); });
        queue.work();
    }
    return queue.result();
}

Result<std::vector<TreeEntry>> entries_below(const std::wstring& root) {
    auto opened = TreeRoot::open(root);
    if (!opened) return failure(opened.error());
    const OpenFolder top = opened->take_root();
    std::vector<TreeEntry> entries;
    if (auto listed = list_into(*opened, top, entries); !listed) return failure(listed.error());
    return entries;
}

}  // namespace tessaly
