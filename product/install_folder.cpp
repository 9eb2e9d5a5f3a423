#include "product/install_folder.h"

#include "paths/install_path.h"
#include "platform/comparison_key.h"
#include "platform/error_text.h"
#include "platform/path_components.h"
#include "platform/text.h"
#include "product/default_install_dir.h"
#include "product/install_location.h"

namespace tessaly {

InstallFolder::InstallFolder(std::wstring path) : path_(std::move(path)), key_(comparison_key(path_)) {}

Result<InstallFolder> InstallFolder::resolve(std::wstring_view requested) {
    auto resolved = resolve_install_path(requested, default_install_dir());
    if (!resolved) return failure(resolved.error());
    return InstallFolder(std::move(*resolved));
}

std::optional<InstallFolder> InstallFolder::registered() {
    const auto location = query_install_location();
    if (!location) return std::nullopt;
    auto folder = resolve(to_utf16(*location));
    if (!folder) return std::nullopt;
    return std::move(*folder);
}

bool InstallFolder::is(std::wstring_view other) const { return comparison_key(other) == key_; }

bool InstallFolder::holds(std::wstring_view path) const { return comparison_key(path).starts_with(key_ + '\\'); }

std::wstring InstallFolder::child(std::wstring_view name) const { return join_path(path_, name); }

Status InstallFolder::hold_open() {
    auto held = EntryHandle::open_folder_held(path_);
    if (!held) return failure(file_error("Cannot open install directory", path_, held.error()));
    handle_ = std::move(*held);
    return {};
}

}  // namespace tessaly
