/*
 * Lists everything below a root folder as flat entries with root-relative names, in one of two
 * ways that share the same single-folder step. The ordered way recurses on the calling thread, so
 * a folder's entry precedes its contents. The unordered way has the caller and a helper thread
 * take folders from a shared queue and feed the subfolders they find back into it. Either way, one
 * folder that cannot be listed fails the whole listing.
 */
#include "install/folder_tree.h"

#include <deque>
#include <mutex>
#include <optional>

#include "paths/path_components.h"
#include "platform/directory_listing.h"
#include "platform/error_text.h"
#include "platform/long_path.h"
#include "platform/slim_lock.h"
#include "platform/thread.h"

namespace tessaly {
namespace {

// The entries of one folder below the root, without descending.
Result<std::vector<TreeEntry>> list_one(const std::wstring& root, const std::wstring& relative) {
    const std::wstring folder = relative.empty() ? root : join_path(root, relative);
    auto listing = list_directory(extended_length_path(folder));
    if (!listing) return failure(file_error("Cannot list directory", folder, listing.error()));
    if (listing->entry_error) return failure(file_error("Cannot list directory", folder, *listing->entry_error));
    std::vector<TreeEntry> entries;
    for (const DirectoryEntry& entry : listing->entries) {
        // A link to a folder gets folder = false, so neither walk descends into it and a link
        // cycle cannot trap them.
        const bool link = entry.attributes.is_reparse_point();
        entries.push_back({relative.empty() ? entry.name : relative + L'\\' + entry.name,
                           entry.attributes.is_directory() && !link, link});
    }
    return entries;
}

// Depth first: with folder a holding b, beside file c, the order is a, a\b, c. On failure the
// entries gathered so far stay in the vector.
Status list_into(const std::wstring& root, const std::wstring& relative, std::vector<TreeEntry>& entries) {
    auto listed = list_one(root, relative);
    if (!listed) return failure(listed.error());
    for (const TreeEntry& entry : *listed) {
        entries.push_back(entry);
        if (entry.folder) {
            if (auto deeper = list_into(root, entry.relative, entries); !deeper) return deeper;
        }
    }
    return {};
}

// The folders still to list, shared by the threads that list them.
class ListingQueue {
public:
    explicit ListingQueue(std::wstring root) : root_(std::move(root)) { pending_.push_back(L""); }

    // Lists folders until none is left or one fails; any thread may run it.
    void work() {
        while (auto relative = next()) {
            auto listed = list_one(root_, *relative);
            std::lock_guard lock(lock_);
            // Lowered under the same lock that queues the subfolders; otherwise the other thread
            // could see no work pending and leave early.
            --busy_;
            if (!listed) {
                if (!error_) error_ = listed.error();
            } else {
                for (TreeEntry& entry : *listed) {
                    // Copied before the entry is moved from on the next line.
                    if (entry.folder) pending_.push_back(entry.relative);
                    entries_.push_back(std::move(entry));
                }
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
    std::optional<std::wstring> next() {
        std::lock_guard lock(lock_);
        // An empty queue is not the end while a folder is being listed: with only the root taken,
        // busy_ is 1 and the second thread waits for its subfolders.
        wake_.wait(lock_, [this] { return !pending_.empty() || busy_ == 0 || error_; });
        if (pending_.empty() || error_) return std::nullopt;
        ++busy_;
        std::wstring relative = std::move(pending_.front());
        pending_.pop_front();
        return relative;
    }

    const std::wstring root_;
    SlimLock lock_;
    SlimCondition wake_;
    std::deque<std::wstring> pending_;
    std::size_t busy_ = 0;
    std::vector<TreeEntry> entries_;
    std::optional<std::string> error_;
};

}  // namespace

Result<std::vector<TreeEntry>> entries_below_unordered(const std::wstring& root) {
    ListingQueue queue(root);
    {
        // Without a second thread the caller lists alone.
        auto helper = JoinedThread::start([&queue] { queue.work(); });
        // The helper is joined at the end of this scope, before the result is read.
        queue.work();
    }
    return queue.result();
}

Result<std::vector<TreeEntry>> entries_below(const std::wstring& root) {
    std::vector<TreeEntry> entries;
    if (auto listed = list_into(root, {}, entries); !listed) return failure(listed.error());
    return entries;
}

}  // namespace tessaly
