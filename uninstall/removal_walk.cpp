#include "uninstall/removal_walk.h"

#include "paths/comparison_key.h"
#include "paths/path_components.h"
#include "paths/same_location.h"
#include "platform/directory_listing.h"
#include "platform/file_attributes.h"
#include "platform/error_text.h"
#include "platform/file_identity.h"
#include "platform/file_operations.h"
#include "platform/file_removal.h"
#include "platform/file_system.h"

namespace tessaly {
namespace {

tl::unexpected<RemovalError> removal_error(std::string_view context, std::wstring_view path, std::string system_error) {
    return tl::unexpected<RemovalError>(RemovalError{file_error(context, path, system_error), std::move(system_error)});
}

class RemovalWalk {
public:
    explicit RemovalWalk(const std::optional<std::wstring>& kept_file) : kept_file_(kept_file) {
        if (kept_file_) {
            if (auto name = final_name(*kept_file_)) kept_name_key_ = comparison_key(*name);
        }
    }

    RemovalStatus remove_contents(std::wstring_view directory) const {
        if (!path_exists(directory)) return {};
        auto listing = list_directory(directory);
        if (!listing) return removal_error("Cannot read directory", directory, listing.error());
        for (const DirectoryEntry& entry : listing->entries) {
            if (auto removed = remove_entry(join_path(directory, entry.name), entry); !removed) return removed;
        }
        if (listing->entry_error) return removal_error("Cannot read directory entry", directory, *listing->entry_error);
        return {};
    }

private:
    RemovalStatus remove_entry(const std::wstring& path, const DirectoryEntry& entry) const {
        if (is_kept_file(path, entry)) return {};
        const FileAttributes attributes = entry.attributes;
        // A link's own attributes are left alone: writing them could reach its target.
        if (attributes.is_readonly() && !attributes.is_reparse_point()) clear_readonly_attribute(path);
        if (attributes.is_directory() && !attributes.is_reparse_point()) {
            if (auto emptied = remove_contents(path); !emptied) return emptied;
            if (leads_to_kept_file(path)) return {};
        }
        if (attributes.is_directory()) {
            if (auto removed = remove_directory(path); !removed) {
                return removal_error("Cannot remove directory", path, removed.error());
            }
        } else if (auto deleted = delete_file(path); !deleted) {
            return removal_error("Cannot remove file", path, deleted.error());
        }
        return {};
    }

    // Only an entry named like the kept file, or a link, can resolve to it; asking
    // the file system about every other entry would double the cost of the walk.
    bool is_kept_file(const std::wstring& path, const DirectoryEntry& entry) const {
        if (!kept_file_) return false;
        if (!entry.attributes.is_reparse_point() && comparison_key(entry.name) != kept_name_key_) return false;
        return same_location(path, *kept_file_);
    }

    bool leads_to_kept_file(const std::wstring& directory) const {
        if (!kept_file_) return false;
        const auto canonical = canonical_path(directory);
        return canonical && starts_with_components(*kept_file_, *canonical);
    }

    const std::optional<std::wstring>& kept_file_;
    std::string kept_name_key_;
};

}  // namespace

RemovalStatus remove_directory_contents(std::wstring_view directory, const std::optional<std::wstring>& kept_file) {
    return RemovalWalk(kept_file).remove_contents(directory);
}

RemovalStatus remove_directory_tree(std::wstring_view directory) {
    const auto attributes = file_attributes(directory);
    if (!attributes) return {};
    if (!attributes->is_reparse_point()) {
        if (attributes->is_readonly()) clear_readonly_attribute(directory);
        if (auto emptied = remove_directory_contents(directory, std::nullopt); !emptied) return emptied;
    }
    if (auto removed = remove_directory(directory); !removed) {
        return removal_error("Cannot remove directory", directory, removed.error());
    }
    return {};
}

}  // namespace tessaly
