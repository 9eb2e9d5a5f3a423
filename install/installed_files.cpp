#include "install/installed_files.h"

#include <atomic>
#include <map>
#include <memory>

#include "archive/checksum.h"
#include "platform/comparison_key.h"
#include "platform/entry_handle.h"
#include "platform/long_path.h"
#include "platform/path_components.h"
#include "platform/thread.h"

namespace tessaly {
namespace {

constexpr std::size_t kReadChunk = 1u << 20;

// Whether each folder below the install directory is a real folder, every
// folder above it too: a link on the way leads elsewhere.
class RealFolders {
public:
    explicit RealFolders(const std::wstring& install_dir) : install_dir_(install_dir) {}

    bool contains(const std::wstring& relative) {
        if (relative.empty()) return true;
        const std::string key = comparison_key(relative);
        if (const auto known = known_.find(key); known != known_.end()) return known->second;
        bool real = contains(parent_directory(relative));
        if (real) {
            const auto entry = entry_at(extended_length_path(join_path(install_dir_, relative)));
            real = entry && entry->attributes.is_directory() && !entry->attributes.is_reparse_point();
        }
        return known_.emplace(key, real).first->second;
    }

private:
    const std::wstring& install_dir_;
    std::unordered_map<std::string, bool> known_;
};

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
    InstalledFiles found;
    found.install_dir_ = install_dir;
    RealFolders folders(install_dir);
    for (const std::wstring& relative : relatives) {
        if (!folders.contains(parent_directory(relative))) continue;
        auto entry = entry_at(extended_length_path(join_path(install_dir, relative)));
        if (!entry || entry->attributes.is_directory() || entry->attributes.is_reparse_point()) continue;
        found.files_.emplace(comparison_key(relative), std::move(*entry));
    }
    return found;
}

std::optional<FoundFile> InstalledFiles::file(const std::wstring& relative) const {
    const auto entry = files_.find(comparison_key(relative));
    if (entry == files_.end()) return std::nullopt;
    return FoundFile{entry->second.size, entry->second.last_write};
}

std::vector<std::optional<std::uint32_t>> InstalledFiles::content_crcs(const std::vector<std::wstring>& relatives) const {
    // One job a folder: its handle is opened once for all the files read in it.
    std::map<std::wstring, std::vector<std::size_t>> by_folder;
    for (std::size_t i = 0; i < relatives.size(); ++i) {
        if (files_.contains(comparison_key(relatives[i]))) by_folder[parent_directory(relatives[i])].push_back(i);
    }
    std::vector<const std::pair<const std::wstring, std::vector<std::size_t>>*> jobs;
    for (const auto& job : by_folder) jobs.push_back(&job);

    std::vector<std::optional<std::uint32_t>> crcs(relatives.size());
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        const auto chunk = std::make_unique<char[]>(kReadChunk);
        for (std::size_t j = next++; j < jobs.size(); j = next++) {
            const auto& [folder_name, files] = *jobs[j];
            const std::wstring folder_path = folder_name.empty() ? install_dir_ : join_path(install_dir_, folder_name);
            // The folders on the way were found to be real folders, not links.
            auto folder = EntryHandle::open_folder(extended_length_path(folder_path));
            if (!folder) continue;
            for (const std::size_t i : files) {
                auto file = folder->open_entry(files_.at(comparison_key(relatives[i])), EntryHandle::Purpose::Read);
                if (file) crcs[i] = content_crc(*file, chunk.get());
            }
        }
    };
    {
        // Without a second thread the caller reads alone.
        auto helper = JoinedThread::start(run);
        run();
    }
    return crcs;
}

}  // namespace tessaly
