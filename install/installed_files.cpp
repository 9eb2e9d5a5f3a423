#include "install/installed_files.h"

#include <atomic>
#include <unordered_set>

#include "archive/checksum.h"
#include "paths/comparison_key.h"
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

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
    return folder.empty() ? name : folder + L'\\' + name;
}

// Runs `work(i)` for i below `count` on the caller's thread and one more.
template <class Work>
void on_two_threads(std::size_t count, Work work) {
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    // Without a second thread the caller does it all.
    auto helper = JoinedThread::start(run);
    run();
}

std::optional<std::uint32_t> content_crc(const EntryHandle& file, char* chunk) {
    std::uint32_t crc = 0;
    for (;;) {
        auto count = file.read_some(chunk, kReadChunk);
        if (!count) return std::nullopt;
        if (*count == 0) return crc;
        crc = crc32_update(crc, chunk, *count);
    }
}

}  // namespace

InstalledFiles InstalledFiles::find(const std::wstring& install_dir, const std::vector<std::wstring>& relatives) {
    std::unordered_set<std::string> needed;  // the folders that lead to the names
    for (const std::wstring& relative : relatives) {
        for (std::wstring folder = parent_of(relative); !folder.empty(); folder = parent_of(folder)) {
            if (!needed.insert(comparison_key(folder)).second) break;
        }
    }
    InstalledFiles found;
    auto root = EntryHandle::open_folder(extended_length_path(install_dir));
    if (!root) return found;
    // One level of folders at a time: each is listed, and the folders below it
    // that lead somewhere are opened through its handle for the next level.
    std::vector<std::pair<std::wstring, std::unique_ptr<Folder>>> level;
    level.emplace_back(L"", std::make_unique<Folder>(Folder{std::move(*root), {}}));
    while (!level.empty()) {
        std::vector<std::vector<std::pair<std::wstring, std::unique_ptr<Folder>>>> below(level.size());
        on_two_threads(level.size(), [&](std::size_t i) {
            auto& [relative, folder] = level[i];
            auto listing = folder->handle.list();
            if (!listing) return;
            for (DirectoryEntry& entry : listing->entries) {
                const std::wstring path = joined(relative, entry.name);
                const bool real_folder = entry.attributes.is_directory() && !entry.attributes.is_reparse_point();
                if (real_folder && needed.contains(comparison_key(path))) {
                    if (auto opened = folder->handle.open_entry(entry)) {
                        below[i].emplace_back(path, std::make_unique<Folder>(Folder{std::move(*opened), {}}));
                    }
                }
                folder->entries.emplace(comparison_key(entry.name), std::move(entry));
            }
        });
        std::vector<std::pair<std::wstring, std::unique_ptr<Folder>>> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            found.folders_.emplace(comparison_key(level[i].first), std::move(level[i].second));
            for (auto& child : below[i]) next.push_back(std::move(child));
        }
        level = std::move(next);
    }
    return found;
}

const InstalledFiles::Folder* InstalledFiles::folder_of(const std::wstring& relative) const {
    const auto found = folders_.find(comparison_key(parent_of(relative)));
    return found == folders_.end() ? nullptr : found->second.get();
}

const DirectoryEntry* InstalledFiles::file_entry(const std::wstring& relative) const {
    const Folder* folder = folder_of(relative);
    if (!folder) return nullptr;
    const auto entry = folder->entries.find(comparison_key(name_of(relative)));
    if (entry == folder->entries.end() || entry->second.attributes.is_directory() ||
        entry->second.attributes.is_reparse_point()) {
        return nullptr;
    }
    return &entry->second;
}

std::optional<FoundFile> InstalledFiles::file(const std::wstring& relative) const {
    const DirectoryEntry* entry = file_entry(relative);
    if (!entry) return std::nullopt;
    return FoundFile{entry->size, entry->last_write};
}

std::vector<std::optional<std::uint32_t>> InstalledFiles::content_crcs(const std::vector<std::wstring>& relatives) const {
    std::vector<std::optional<std::uint32_t>> crcs(relatives.size());
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        const auto chunk = std::make_unique<char[]>(kReadChunk);
        for (std::size_t i = next++; i < relatives.size(); i = next++) {
            const DirectoryEntry* entry = file_entry(relatives[i]);
            if (!entry) continue;
            auto file = folder_of(relatives[i])->handle.open_entry(*entry, EntryHandle::Purpose::Read);
            if (file) crcs[i] = content_crc(*file, chunk.get());
        }
    };
    {
        auto helper = JoinedThread::start(run);
        run();
    }
    return crcs;
}

}  // namespace tessaly
