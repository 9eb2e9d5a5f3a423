#include "uninstall/removal_walk.h"

#include <algorithm>
#include <vector>

#include "paths/comparison_key.h"
#include "paths/path_components.h"
#include "platform/entry_handle.h"
#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/file_identity.h"
#include "platform/file_operations.h"

namespace tessaly {
namespace {

// The error text of an entry that only a link makes seem to be inside the folder.
constexpr char kLeadsOutside[] = "it is a link that leads outside the folder";
// The error text of an entry whose deletion the system accepted but which is still
// listed: it waits for a program that holds it open, or the file system keeps it.
constexpr char kStillThere[] = "it is still there after its deletion";

tl::unexpected<RemovalError> removal_error(std::string_view context, std::wstring_view path, std::string system_error) {
    return tl::unexpected<RemovalError>(RemovalError{file_error(context, path, system_error), std::move(system_error)});
}

const char* removal_context(const FileAttributes& attributes) {
    return attributes.is_directory() ? "Cannot remove directory" : "Cannot remove file";
}

// Locations are the system's own full names, with '\' alone between names.
bool lies_below(std::wstring_view location, std::wstring_view folder) {
    return location.size() > folder.size() && location.starts_with(folder) && location[folder.size()] == L'\\';
}

// Where the system has the file or folder at the path; nothing when it cannot be opened.
std::optional<std::wstring> location_of(std::wstring_view path) {
    auto opened = EntryHandle::open_to_locate(path);
    if (!opened) return std::nullopt;
    auto location = opened->location();
    if (!location) return std::nullopt;
    return std::move(*location);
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
    // `root` is the location of the folder being emptied: nothing outside it is
    // deleted. `kept` are the locations of the files that stay.
    RemovalWalk(std::wstring root, std::vector<std::wstring> kept) : root_(std::move(root)), kept_(std::move(kept)) {}

    // Deletes all that can go, past any entry that cannot (a file that another
    // program holds), and answers the first failure. The entries named
    // `remove_last` go only when the folder, listed again, holds nothing else:
    // a delete the system accepted may still leave a name behind.
    RemovalStatus remove_contents(const EntryHandle& folder, std::wstring_view folder_path,
                                  std::wstring_view remove_last = {}) const {
        auto listing = folder.list();
        if (!listing) return removal_error("Cannot read directory", folder_path, listing.error());
        const std::string last_key = remove_last.empty() ? std::string() : comparison_key(remove_last);
        std::vector<const DirectoryEntry*> last;
        std::vector<std::string> kept_keys;
        FirstFailure failure;
        for (const DirectoryEntry& entry : listing->entries) {
            if (!last_key.empty() && comparison_key(entry.name) == last_key) {
                last.push_back(&entry);
                continue;
            }
            bool kept = false;
            failure.add(remove_entry(folder, folder_path, entry, kept));
            if (kept) kept_keys.push_back(comparison_key(entry.name));
        }
        if (listing->entry_error) {
            failure.add(removal_error("Cannot read directory entry", folder_path, *listing->entry_error));
        }
        if (!last.empty() && !failure.any()) {
            failure.add(remove_last_entries(folder, folder_path, last, last_key, kept_keys));
        }
        return failure.status();
    }

    // Deletes an opened entry: a folder that is no link is emptied first, and one
    // that leads to the kept file stays.
    RemovalStatus remove_opened(const EntryHandle& entry, const std::wstring& path, const FileAttributes& attributes,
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
    // `kept` tells that the entry stays on purpose: the kept file, or a folder on the way to it.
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
                                      const std::vector<const DirectoryEntry*>& last, const std::string& last_key,
                                      const std::vector<std::string>& kept_keys) const {
        if (auto left = nothing_else_left(folder, folder_path, last_key, kept_keys); !left) return left;
        FirstFailure failure;
        for (const DirectoryEntry* entry : last) {
            bool kept = false;
            failure.add(remove_entry(folder, folder_path, *entry, kept));
        }
        return failure.status();
    }

    // Fails, naming the first entry still there, unless the folder holds nothing
    // but the entries named by `last_key` and those kept on purpose.
    static RemovalStatus nothing_else_left(const EntryHandle& folder, std::wstring_view folder_path,
                                           const std::string& last_key, const std::vector<std::string>& kept_keys) {
        auto listing = folder.list();
        if (!listing) return removal_error("Cannot read directory", folder_path, listing.error());
        if (listing->entry_error) return removal_error("Cannot read directory entry", folder_path, *listing->entry_error);
        for (const DirectoryEntry& entry : listing->entries) {
            const std::string key = comparison_key(entry.name);
            if (key == last_key || std::find(kept_keys.begin(), kept_keys.end(), key) != kept_keys.end()) continue;
            return removal_error(removal_context(entry.attributes), join_path(folder_path, entry.name), kStillThere);
        }
        return {};
    }

    bool is_kept(std::wstring_view location) const {
        return std::find(kept_.begin(), kept_.end(), location) != kept_.end();
    }
    // Whether the folder at the location holds a kept file, at any depth.
    bool leads_to_kept(std::wstring_view location) const {
        return std::any_of(kept_.begin(), kept_.end(), [&](const std::wstring& k) { return lies_below(k, location); });
    }

    std::wstring root_;
    std::vector<std::wstring> kept_;
    // Cleared once the file system turns POSIX deletion down: it will again.
    mutable bool posix_delete_ = true;
};

}  // namespace

RemovalStatus remove_directory_contents(std::wstring_view directory, const std::optional<std::wstring>& kept_file,
                                        std::wstring_view remove_last, const std::vector<std::wstring>& more_kept_files) {
    if (path_kind(directory) == PathKind::Missing) return {};
    // Opened by its canonical path, the folder's location is spelt as the file
    // system stores its names, just as the locations of the entries listed in it
    // and of the kept file, opened by its canonical path, are.
    const auto canonical = canonical_path(directory);
    auto folder = EntryHandle::open_folder(canonical ? *canonical : std::wstring(directory));
    if (!folder) return removal_error("Cannot read directory", directory, folder.error());
    auto root = folder->location();
    if (!root) return removal_error("Cannot read directory", directory, root.error());
    std::vector<std::wstring> kept;
    for (const auto& file : more_kept_files) {
        if (auto location = location_of(file)) kept.push_back(std::move(*location));
    }
    if (kept_file) {
        if (auto location = location_of(*kept_file)) kept.push_back(std::move(*location));
    }
    const RemovalWalk walk(std::move(*root), std::move(kept));
    return walk.remove_contents(*folder, directory, remove_last);
}

RemovalStatus remove_directory_tree(std::wstring_view directory) {
    const auto attributes = file_attributes(directory);
    if (!attributes) return {};
    auto opened = EntryHandle::open(directory, *attributes);
    if (!opened) return removal_error("Cannot remove directory", directory, opened.error());
    auto location = opened->location();
    if (!location) return removal_error("Cannot remove directory", directory, location.error());
    // Opened without following a link, the folder is where its parent says, unless
    // the system followed a link anyway (Wine): then it is somewhere else entirely.
    const auto name = final_name(directory);
    const auto parent = location_of(parent_directory(directory));
    if (!name || !parent || !same_comparison_key(*location, *parent + L"\\" + std::wstring(*name))) {
        return removal_error("Cannot remove directory", directory, kLeadsOutside);
    }
    const RemovalWalk walk(*location, {});
    return walk.remove_opened(*opened, std::wstring(directory), *attributes, *location);
}

}  // namespace tessaly
