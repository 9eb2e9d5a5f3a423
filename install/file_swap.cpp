#include "install/file_swap.h"

#include <chrono>
#include <cstdlib>
#include <ranges>
#include <thread>

#include "paths/comparison_key.h"
#include "paths/path_components.h"
#include "platform/entry_in_place.h"
#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/file_identity.h"
#include "platform/file_operations.h"
#include "platform/long_path.h"
#include "platform/system_paths.h"

namespace tessaly {
namespace {

constexpr int kMoveAttempts = 10;
constexpr auto kMoveRetryDelay = std::chrono::milliseconds(100);

constexpr std::string_view kLinkInTheWay =
    "a link to another location is in the way, and nothing is changed through a link";
constexpr std::string_view kFolderLinkInTheWay =
    "the folder is a link to another location, and the installer writes nothing through a link";

std::size_t stop_after_moves_from_environment() {
    const auto value = environment_variable(L"TESSALY_TEST_STOP_AFTER_MOVES");
    if (!value) return 0;
    return static_cast<std::size_t>(std::wcstoull(value->c_str(), nullptr, 10));
}

std::wstring parent_of(const std::wstring& relative) {
    const std::size_t last = relative.rfind(L'\\');
    return last == std::wstring::npos ? std::wstring() : relative.substr(0, last);
}

}  // namespace

Status move_with_retries(const std::wstring& from, const std::wstring& to) {
    Status moved;
    for (int attempt = 1;; ++attempt) {
        moved = rename_replacing(extended_length_path(from), extended_length_path(to));
        if (moved || attempt == kMoveAttempts) return moved;
        std::this_thread::sleep_for(kMoveRetryDelay);
    }
}

FileSwap::FileSwap(std::wstring install_dir, std::wstring staging, std::wstring backup)
    : install_dir_(std::move(install_dir)),
      staging_(std::move(staging)),
      backup_(std::move(backup)),
      canonical_install_dir_(canonical_path(extended_length_path(install_dir_)).value_or(L"")),
      stop_after_moves_(stop_after_moves_from_environment()) {}

Status FileSwap::swap_in(const std::vector<TreeEntry>& staged) {
    for (const TreeEntry& entry : staged) {
        auto placed = entry.folder ? ensure_folder(entry.relative) : replace_file(entry.relative);
        if (!placed) return placed;
    }
    return {};
}

bool FileSwap::roll_back() {
    bool whole = true;
    for (const Step& step : std::views::reverse(steps_)) {
        if (step.to.empty()) {
            // Only a folder left empty goes; one that still holds something says so below.
            (void)remove_directory(extended_length_path(step.from));
        } else if (!move_with_retries(step.to, step.from)) {
            whole = false;
        }
    }
    steps_.clear();
    return whole;
}

// A folder of the install directory, created when missing; never a link.
Status FileSwap::ensure_folder(const std::wstring& relative) {
    const std::wstring folder = join_path(install_dir_, relative);
    const std::wstring system_path = extended_length_path(folder);
    if (auto made = create_directory(system_path)) {
        steps_.push_back({folder, {}});
        return {};
    } else {
        const auto existing = file_attributes(system_path);
        if (existing && existing->is_reparse_point()) {
            return failure(file_error("Cannot create directory", folder, kFolderLinkInTheWay));
        }
        if (!existing || !existing->is_directory()) {
            return failure(file_error("Cannot create directory", folder, made.error()));
        }
    }
    return {};
}

Status FileSwap::replace_file(const std::wstring& relative) {
    const std::wstring target = join_path(install_dir_, relative);
    // A folder where the new file goes stays, and the move below says why it cannot.
    if (path_kind(extended_length_path(target)) == PathKind::File) {
        // Wine shows a link to a file as that file, and would move and delete
        // what it leads to; only where it leads tells them apart.
        if (leads_elsewhere(target, relative)) {
            return failure(file_error("Cannot replace existing file", target, kLinkInTheWay));
        }
        if (auto made = ensure_backup_folder(parent_of(relative)); !made) {
            return failure(file_error("Cannot replace existing file", target, made.error()));
        }
        if (auto moved = move(target, join_path(backup_, relative)); !moved) {
            return failure(file_error("Cannot replace existing file", target, moved.error()));
        }
        if (!canonical_install_dir_.empty()) checked_replaced_.push_back(relative);
    }
    if (auto moved = move(join_path(staging_, relative), target); !moved) {
        return failure(file_error("Cannot replace existing file", target, moved.error()));
    }
    return {};
}

Status FileSwap::ensure_backup_folder(const std::wstring& relative) {
    if (relative.empty() || backup_folders_.contains(relative)) return {};
    if (auto made = create_directories(extended_length_path(join_path(backup_, relative))); !made) return made;
    backup_folders_.insert(relative);
    return {};
}

bool FileSwap::leads_elsewhere(const std::wstring& target, const std::wstring& relative) const {
    if (canonical_install_dir_.empty()) return false;
    const auto resolved = canonical_path(extended_length_path(target));
    return resolved && !same_comparison_key(*resolved, join_path(canonical_install_dir_, relative));
}

Status FileSwap::move(const std::wstring& from, const std::wstring& to) {
    if (auto moved = move_with_retries(from, to); !moved) return moved;
    steps_.push_back({from, to});
    if (++moves_ == stop_after_moves_) std::_Exit(3);
    return {};
}

}  // namespace tessaly
