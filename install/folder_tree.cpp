#include "install/folder_tree.h"

#include <ranges>

#include "paths/path_components.h"
#include "platform/directory_listing.h"
#include "platform/entry_in_place.h"
#include "platform/error_text.h"
#include "platform/file_operations.h"
#include "platform/long_path.h"

namespace tessaly {
namespace {

Status list_into(const std::wstring& root, const std::wstring& relative, std::vector<TreeEntry>& entries) {
    const std::wstring folder = relative.empty() ? root : join_path(root, relative);
    auto listing = list_directory(extended_length_path(folder));
    if (!listing) return failure(file_error("Cannot list directory", folder, listing.error()));
    if (listing->entry_error) return failure(file_error("Cannot list directory", folder, *listing->entry_error));
    for (const DirectoryEntry& entry : listing->entries) {
        const bool real_folder = entry.attributes.is_directory() && !entry.attributes.is_reparse_point();
        std::wstring below = relative.empty() ? entry.name : relative + L'\\' + entry.name;
        entries.push_back({below, real_folder, entry.attributes.is_reparse_point()});
        if (real_folder) {
            if (auto listed = list_into(root, below, entries); !listed) return listed;
        }
    }
    return {};
}

}  // namespace

Result<std::vector<TreeEntry>> entries_below(const std::wstring& root) {
    std::vector<TreeEntry> entries;
    if (auto listed = list_into(root, {}, entries); !listed) return failure(listed.error());
    return entries;
}

Status remove_tree(const std::wstring& root) {
    const auto kind = path_kind(extended_length_path(root));
    if (kind && *kind == PathKind::Missing) return {};
    auto entries = entries_below(root);
    if (!entries) return failure(entries.error());
    // What a folder holds goes before the folder: the listing in reverse.
    for (const TreeEntry& entry : std::views::reverse(*entries)) {
        const std::wstring path = join_path(root, entry.relative);
        const std::wstring system_path = extended_length_path(path);
        if (entry.folder) {
            if (auto removed = remove_directory(system_path); !removed) {
                return failure(file_error("Cannot remove directory", path, removed.error()));
            }
        } else if (auto deleted = delete_entry_itself(system_path); !deleted) {
            return failure(file_error("Cannot remove file", path, deleted.error()));
        }
    }
    if (auto removed = remove_directory(extended_length_path(root)); !removed) {
        return failure(file_error("Cannot remove directory", root, removed.error()));
    }
    return {};
}

}  // namespace tessaly
