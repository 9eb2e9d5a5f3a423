#include "platform/tree_removal.h"

#include <algorithm>
#include <vector>

#include "platform/error_kind.h"
#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/path_components.h"

namespace tessaly {
namespace {

// The error text of an entry that only a link makes seem to be inside the folder.
constexpr char kLeadsOutside[] = "it is a link that leads outside the folder";
// The error text of an entry whose deletion the system accepted but which is still
// listed: it waits for a program that holds it open, or the file system keeps it.
constexpr char kStillThere[] = "it is still there after its deletion";

tl::unexpected<RemovalError> removal_error(std::string_view context, std::wstring_view path, Error system_error) {
    Error message = file_error(context, path, system_error);
    return tl::unexpected<RemovalError>(RemovalError{std::move(message), std::move(system_error)});
}

const char* removal_context(const FileAttributes& attributes) {
    return attributes.is_directory() ? "Cannot remove directory" : "Cannot remove file";
}

// Locations are the system's own full names, with '\' alone between names.
bool lies_below(std::wstring_view location, std::wstring_view folder) {
    return location.size() > folder.size() && location.starts_with(folder) && location[folder.size()] == L'\\';
}

// Keeps the first failure of a walk that goes on past it.
class FirstFailure {
public:
    void add(RemovalStatus status) {
        if (!status && !first_) first_ = std::move(status.error());
    }
    bool any() const { return first_.has_value(); }
    RemovalStatus status() const {
        if (first_) return tl::unexpected<RemovalError>(*first_);
        return {};
    }

private:
    std::optional<RemovalError> first_;
};

class RemovalWalk {
public:
    // `root` is the location of the tree being removed: nothing outside it is
    // deleted. `kept` are the locations of the files that stay.
    RemovalWalk(std::wstring root, std::vector<std::wstring> kept) : root_(std::move(root)), kept_(std::move(kept)) {}

    RemovalStatus remove_contents(const EntryHandle& folder, std::wstring_view folder_path,
                                  const GoesLast& goes_last = {}) const {
        auto listing = folder.list();
        if (!listing) return removal_error("Cannot read directory", folder_path, listing.error());
        std::vector<const DirectoryEntry*> last;
        std::vector<std::wstring> kept_names;
        FirstFailure failure;
        for (const DirectoryEntry& entry : listing->entries) {
            if (goes_last && goes_last(entry.name)) {
                last.push_back(&entry);
                continue;
            }
            bool kept = false;
            failure.add(remove_entry(folder, folder_path, entry, kept));
            if (kept) kept_names.push_back(entry.name);
        }
        if (listing->entry_error) {
            failure.add(removal_error("Cannot read directory entry", folder_path, *listing->entry_error));
        }
        if (!last.empty() && !failure.any()) failure.add(remove_last_entries(folder, folder_path, last, goes_last, kept_names));
        return failure.status();
    }

    // Deletes an opened entry: a folder that is no link is emptied first, and one
    // that leads to a kept file stays.
    RemovalStatus remove_opened(const EntryHandle& entry, std::wstring_view path, const FileAttributes& attributes,
                                std::wstring_view location) const {
        if (attributes.is_directory() && !entry.is_link(attributes)) {
            if (auto emptied = remove_contents(entry, path); !emptied) return emptied;
            if (leads_to_kept(location)) return {};
        }
        if (auto deleted = entry.delete_itself(posix_delete_); !deleted) {
            return removal_error(removal_context(attributes), path, deleted.error());
        }
        return {};
    }

private:
    // `kept` tells that the entry stays on purpose: a kept file, or a folder on the way to one.
    RemovalStatus remove_entry(const EntryHandle& folder, std::wstring_view folder_path, const DirectoryEntry& entry,
                               bool& kept) const {
        const std::wstring path = join_path(folder_path, entry.name);
        const char* context = removal_context(entry.attributes);
        auto opened = folder.open_entry(entry);
        if (!opened) return removal_error(context, path, opened.error());
        // Where links are not understood, the handle is the link's target: only
        // where the object itself lies tells whether deleting it stays inside.
        auto location = opened->location();
        if (!location) return removal_error(context, path, location.error());
        kept = is_kept(*location) || leads_to_kept(*location);
        if (is_kept(*location)) return {};
        if (!lies_below(*location, root_)) return removal_error(context, path, kLeadsOutside);
        return remove_opened(*opened, path, entry.attributes, *location);
    }

    // The entries that go last, once the folder holds nothing else.
    RemovalStatus remove_last_entries(const EntryHandle& folder, std::wstring_view folder_path,
                                      const std::vector<const DirectoryEntry*>& last, const GoesLast& goes_last,
                                      const std::vector<std::wstring>& kept_names) const {
        if (auto left = nothing_else_left(folder, folder_path, goes_last, kept_names); !left) return left;
        FirstFailure failure;
        for (const DirectoryEntry* entry : last) {
            bool kept = false;
            failure.add(remove_entry(folder, folder_path, *entry, kept));
        }
        return failure.status();
    }

    // Fails, naming the first entry still there, unless the folder holds nothing
    // but the entries that go last and those kept on purpose (the same listing
    // gives the same stored names).
    static RemovalStatus nothing_else_left(const EntryHandle& folder, std::wstring_view folder_path,
                                           const GoesLast& goes_last, const std::vector<std::wstring>& kept_names) {
        auto listing = folder.list();
        if (!listing) return removal_error("Cannot read directory", folder_path, listing.error());
        if (listing->entry_error) return removal_error("Cannot read directory entry", folder_path, *listing->entry_error);
        for (const DirectoryEntry& entry : listing->entries) {
            if (goes_last(entry.name) || std::ranges::find(kept_names, entry.name) != kept_names.end()) continue;
            return removal_error(removal_context(entry.attributes), join_path(folder_path, entry.name), kStillThere);
        }
        return {};
    }

    bool is_kept(std::wstring_view location) const { return std::ranges::find(kept_, location) != kept_.end(); }
    // Whether the folder at the location holds a kept file, at any depth.
    bool leads_to_kept(std::wstring_view location) const {
        return std::ranges::any_of(kept_, [&](const std::wstring& kept) { return lies_below(kept, location); });
    }

    std::wstring root_;
    std::vector<std::wstring> kept_;
    // Cleared once the file system turns POSIX deletion down: it will again.
    mutable bool posix_delete_ = true;
};

}  // namespace

RemovalStatus remove_folder_contents(const EntryHandle& folder, std::wstring_view folder_path,
                                     std::vector<std::wstring> kept_locations, const GoesLast& goes_last) {
    auto root = folder.location();
    if (!root) return removal_error("Cannot read directory", folder_path, root.error());
    const RemovalWalk walk(std::move(*root), std::move(kept_locations));
    return walk.remove_contents(folder, folder_path, goes_last);
}

RemovalStatus remove_tree(std::wstring_view path) {
    auto opened = EntryHandle::open_itself(path, EntryHandle::Purpose::Delete);
    if (!opened && is_missing(opened.error())) return {};
    if (!opened && opened.error().code() == kLinkNotFollowedCode) {
        return removal_error("Cannot remove directory", path, kLeadsOutside);
    }
    if (!opened) return removal_error("Cannot remove directory", path, opened.error());
    auto attributes = opened->attributes();
    if (!attributes) return removal_error("Cannot remove directory", path, attributes.error());
    auto location = opened->location();
    if (!location) return removal_error(removal_context(*attributes), path, location.error());
    const RemovalWalk walk(*location, {});
    return walk.remove_opened(*opened, path, *attributes, *location);
}

}  // namespace tessaly
