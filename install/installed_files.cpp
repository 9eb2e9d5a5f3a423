#include "install/installed_files.h"

#include <atomic>
#include <memory>

#include "archive/checksum.h"
#include "paths/comparison_key.h"
#include "paths/path_components.h"
#include "platform/directory_listing.h"
#include "platform/entry_handle.h"
#include "platform/long_path.h"
#include "platform/thread.h"

namespace tessaly {
namespace {

constexpr std::size_t kReadChunk = 1u << 20;

std::wstring parent_of(const std::wstring& relative) {
    const std::size_t last = relative.rfind(L'\\');
    return last == std::wstring::npos ? std::wstring() : relative.substr(0, last);
}

std::wstring name_of(const std::wstring& relative) { return relative.substr(relative.rfind(L'\\') + 1); }

// The listings of the folders below the install directory, each taken once,
// and only of a folder that its own folder lists as a real folder.
class FolderListings {
public:
    explicit FolderListings(const std::wstring& install_dir) : install_dir_(install_dir) {}

    // The entries of the folder by the keys of their names; nothing when it is not a real folder.
    const std::unordered_map<std::string, DirectoryEntry>* entries(const std::wstring& relative) {
        const std::string key = comparison_key(relative);
        if (const auto found = listed_.find(key); found != listed_.end()) return found->second.get();
        std::unique_ptr<std::unordered_map<std::string, DirectoryEntry>> entries;
        if (is_real_folder(relative)) {
            const std::wstring folder = relative.empty() ? install_dir_ : join_path(install_dir_, relative);
            if (auto listing = list_directory(extended_length_path(folder))) {
                entries = std::make_unique<std::unordered_map<std::string, DirectoryEntry>>();
                for (DirectoryEntry& entry : listing->entries) entries->emplace(comparison_key(entry.name), std::move(entry));
            }
        }
        return listed_.emplace(key, std::move(entries)).first->second.get();
    }

private:
    bool is_real_folder(const std::wstring& relative) {
        if (relative.empty()) return true;
        const auto* above = entries(parent_of(relative));
        if (!above) return false;
        const auto found = above->find(comparison_key(name_of(relative)));
        return found != above->end() && found->second.attributes.is_directory() &&
               !found->second.attributes.is_reparse_point();
    }

    const std::wstring& install_dir_;
    std::unordered_map<std::string, std::unique_ptr<std::unordered_map<std::string, DirectoryEntry>>> listed_;
};

std::optional<std::uint32_t> content_crc(const std::wstring& path, char* chunk) {
    auto file = EntryHandle::open_itself(extended_length_path(path), EntryHandle::Purpose::Read);
    if (!file) return std::nullopt;
    std::uint32_t crc = 0;
    for (;;) {
        auto count = file->read_some(chunk, kReadChunk);
        if (!count) return std::nullopt;
        if (*count == 0) return crc;
        crc = crc32_update(crc, chunk, *count);
    }
}

}  // namespace

FoundFiles find_files(const std::wstring& install_dir, const std::vector<std::wstring>& relatives) {
    FolderListings listings(install_dir);
    FoundFiles found;
    for (const std::wstring& relative : relatives) {
        const auto* folder = listings.entries(parent_of(relative));
        if (!folder) continue;
        const auto entry = folder->find(comparison_key(name_of(relative)));
        if (entry == folder->end() || entry->second.attributes.is_directory() ||
            entry->second.attributes.is_reparse_point()) {
            continue;
        }
        found.emplace(comparison_key(relative), FoundFile{entry->second.size, entry->second.last_write});
    }
    return found;
}

std::vector<std::optional<std::uint32_t>> content_crcs(const std::vector<std::wstring>& paths) {
    std::vector<std::optional<std::uint32_t>> crcs(paths.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        const auto chunk = std::make_unique<char[]>(kReadChunk);
        for (std::size_t i = next++; i < paths.size(); i = next++) crcs[i] = content_crc(paths[i], chunk.get());
    };
    {
        // Without a second thread the caller reads alone.
        auto helper = JoinedThread::start(work);
        work();
    }
    return crcs;
}

}  // namespace tessaly
