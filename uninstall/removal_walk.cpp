#include "uninstall/removal_walk.h"

#include "platform/comparison_key.h"
#include "platform/entry_handle.h"
#include "platform/error_kind.h"
#include "platform/error_text.h"
#include "platform/file_identity.h"

namespace tessaly {
namespace {

tl::unexpected<RemovalError> cannot_read(std::wstring_view directory, Error system_error) {
    Error message = file_error("Cannot read directory", directory, system_error);
    return tl::unexpected<RemovalError>(RemovalError{std::move(message), std::move(system_error)});
}

// Where the system has the file or folder at the path; nothing when it cannot be opened.
std::optional<std::wstring> location_of(std::wstring_view path) {
    auto opened = EntryHandle::open_to_locate(path);
    if (!opened) return std::nullopt;
    auto location = opened->location();
    if (!location) return std::nullopt;
    return std::move(*location);
}

}  // namespace

RemovalStatus remove_directory_contents(std::wstring_view directory, const std::optional<std::wstring>& kept_file,
                                        std::wstring_view remove_last, const std::vector<std::wstring>& more_kept_files) {
    // Opened by its canonical path, the folder's location is spelt as the file
    // system stores its names, just as the locations of the entries listed in it
    // and of the kept file, opened by its canonical path, are.
    const auto canonical = canonical_path(directory);
    auto folder = EntryHandle::open_folder(canonical ? *canonical : std::wstring(directory));
    if (!folder && is_missing(folder.error())) return {};
    if (!folder) return cannot_read(directory, folder.error());
    GoesLast goes_last;
    if (!remove_last.empty()) {
        goes_last = [key = comparison_key(remove_last)](std::wstring_view name) { return comparison_key(name) == key; };
    }
    std::vector<std::wstring> kept;
    for (const auto& file : more_kept_files) {
        if (auto location = location_of(file)) kept.push_back(std::move(*location));
    }
    if (kept_file) {
        if (auto location = location_of(*kept_file)) kept.push_back(std::move(*location));
    }
    return remove_folder_contents(*folder, directory, std::move(kept), goes_last);
}

}  // namespace tessaly
