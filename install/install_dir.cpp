#include "install/install_dir.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "paths/location_safety.h"
#include "platform/directory_listing.h"
#include "platform/entry_handle.h"
#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/file_identity.h"
#include "platform/long_path.h"
#include "platform/output_file.h"
#include "platform/path_changes.h"
#include "platform/path_components.h"
#include "platform/path_queries.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/tree_removal.h"
#include "product/install_location.h"
#include "product/product.h"

namespace tessaly {
namespace {

constexpr std::string_view kForeignFolderMessage =
    "The selected folder contains files that do not belong to Tessaly. Choose an empty folder or the existing "
    "application folder.";

// The directory itself when something is there, else its parent.
std::wstring probe_folder(const std::wstring& dir) {
    if (path_kind(dir) != PathKind::Missing) return dir;
    const std::wstring parent = parent_directory(dir);
    return parent.empty() ? dir : parent;
}

// Whether the marker at the path is a file of its own (no link) whose bytes are the marker's text.
bool holds_marker_text(const std::wstring& system_path) {
    const auto attributes = file_attributes(system_path);
    if (!attributes || attributes->is_directory() || attributes->is_reparse_point()) return false;
    const auto marker = EntryHandle::open_itself(system_path, EntryHandle::Purpose::Read);
    if (!marker) return false;
    const auto text = marker->read_up_to(product::kMarkerContent.size() + 1);
    return text && *text == product::kMarkerContent;
}

bool is_own_file(const std::optional<FileIdentity>& identity, const std::vector<FileIdentity>& own) {
    return identity && std::find(own.begin(), own.end(), *identity) != own.end();
}

}  // namespace

Result<bool> holds_entries_besides(const std::wstring& dir, const std::vector<std::wstring>& own_files) {
    std::vector<FileIdentity> own;
    for (const auto& file : own_files) {
        if (auto identity = file_identity(file)) own.push_back(*identity);
    }
    if (own.empty()) return directory_has_entries(dir);
    auto listing = list_directory(dir);
    if (!listing) return failure(listing.error());
    if (listing->entry_error) return failure(*listing->entry_error);
    return std::any_of(listing->entries.begin(), listing->entries.end(), [&](const DirectoryEntry& entry) {
        return !is_own_file(file_identity(join_path(dir, entry.name)), own);
    });
}

Status inspect_install_dir(const InstallFolder& folder, const std::vector<std::wstring>& own_files) {
    const std::wstring& dir = folder.path();
    if (auto safe = check_location_safety(dir); !safe) return safe;
    const auto kind = path_kind(dir);
    if (!kind) return failure(file_error("Cannot inspect install directory", dir, kind.error()));
    if (*kind == PathKind::File) return failure("Install path is not a directory: " + to_utf8(dir));
    if (*kind == PathKind::Missing) return {};

    auto has_entries = holds_entries_besides(dir, own_files);
    if (!has_entries) return failure(file_error("Cannot inspect install directory", dir, has_entries.error()));
    if (!*has_entries) return {};
    if (is_regular_file(folder.child(product::kMarkerFileName))) return {};
    if (contains_product_files(dir)) return {};
    return failure(std::string(kForeignFolderMessage));
}

Status prepare_install_dir(const std::wstring& dir) {
    const std::wstring probe = probe_folder(dir);
    if (auto made = create_directories(probe); !made) {
        return failure(file_error("Cannot prepare install directory", probe, made.error()));
    }
    const std::wstring test_file =
        join_path(probe, L".corvel-write-test-" + decimal_text(current_process_id()) + L".tmp");
    // Something already there is removed as itself: a link there must not lead the test file elsewhere.
    const std::wstring system_test_file = extended_length_path(test_file);
    if (file_attributes(system_test_file)) (void)delete_entry_itself(system_test_file);
    auto file = OutputFile::create_new(system_test_file);
    if (!file) {
        return failure("Install directory is not writable: " + to_utf8(probe) + " (" + file.error() +
                       "). Please choose a user-writable folder or run the installer as administrator.");
    }
    // Deleted while still open: the file goes when the handle closes.
    (void)delete_entry_itself(system_test_file);
    return {};
}

void remove_legacy_files(const std::wstring& dir) {
    for (const auto name : product::kLegacyFileNames) {
        // As itself: a link by a legacy name never costs what it leads to.
        (void)remove_tree(join_path(dir, name));
    }
}

Status write_install_marker(const std::wstring& dir) {
    const std::wstring marker = join_path(dir, product::kMarkerFileName);
    const std::wstring system_path = extended_length_path(marker);
    // A marker that already says the right thing stays: deleting it would only
    // risk a name left pending while a scanner holds it.
    if (holds_marker_text(system_path)) return {};
    // An earlier marker goes as itself, and so does a link in its place: the
    // marker is never written through a link (Wine shows a link to a file as that file).
    if (file_attributes(system_path)) {
        if (auto deleted = delete_entry_itself(system_path); !deleted) {
            return failure(file_error("Cannot write install ownership marker", marker, deleted.error()));
        }
    }
    auto file = OutputFile::create_new(system_path);
    if (!file) return failure(file_error("Cannot write install ownership marker", marker, file.error()));
    if (auto written = file->write(product::kMarkerContent); !written) {
        return failure(file_error("Cannot write install ownership marker", marker, written.error()));
    }
    return {};
}

Status mark_new_install_dir(const std::wstring& dir, const std::vector<std::wstring>& own_files) {
    auto has_entries = holds_entries_besides(dir, own_files);
    if (!has_entries || *has_entries) return {};
    return write_install_marker(dir);
}

}  // namespace tessaly
