#include "install/installed_files.h"

#include <atomic>
#include <map>
#include <memory>
#include <unordered_map>

#include "archive/checksum.h"
#include "platform/entry_handle.h"
#include "platform/long_path.h"
#include "platform/path_components.h"
#include "platform/thread.h"

namespace tessaly {
namespace {

constexpr std::size_t kReadChunk = 1u << 20;

// Whether each folder below the install directory is a real folder, every
// folder above it too: a link on the way leads elsewhere. Folders are
// remembered by their spelling: the files of one folder share it.
class RealFolders {
public:
    explicit RealFolders(const std::wstring& install_dir) : install_dir_(install_dir) {}

    bool contains(const std::wstring& relative) {
        if (relative.empty()) return true;
        if (const auto known = known_.find(relative); known != known_.end()) return known->second;
        bool real = contains(parent_directory(relative));
        if (real) {
            const auto entry = entry_at(extended_length_path(join_path(install_dir_, relative)));
            real = entry && entry->attributes.is_directory() && !entry->attributes.is_reparse_point();
        }
        return known_.emplace(relative, real).first->second;
    }

private:
    const std::wstring& install_dir_;
    std::unordered_map<std::wstring, bool> known_;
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
    found.relatives_ = relatives;
    found.files_.resize(relatives.size());
    RealFolders folders(install_dir);
    for (std::size_t i = 0; i < relatives.size(); ++i) {
        if (!folders.contains(parent_directory(relatives[i]))) continue;
        auto entry = entry_at(extended_length_path(join_path(install_dir, relatives[i])));
        if (!entry || entry->attributes.is_directory() || entry->attributes.is_reparse_point()) continue;
        found.files_[i] = std::move(*entry);
    }
    return found;
}

std::optional<FoundFile> InstalledFiles::file(std::size_t position) const {
    const auto& entry = files_[position];
    if (!entry) return std::nullopt;
    return FoundFile{entry->size, entry->last_write};
}

std::vector<std::optional<std::uint32_t>> InstalledFiles::content_crcs(const std::vector<std::size_t>& positions) const {
    // One job a folder: its handle is opened once for all the files read in it.
    std::map<std::wstring, std::vector<std::size_t>> by_folder;  // indexes into `positions`
    for (std::size_t k = 0; k < positions.size(); ++k) {
        if (files_[positions[k]]) by_folder[parent_directory(relatives_[positions[k]])].push_back(k);
    }
    std::vector<const std::pair<const std::wstring, std::vector<std::size_t>>*> jobs;
    for (const auto& job : by_folder) jobs.push_back(&job);

    std::vector<std::optional<std::uint32_t>> crcs(positions.size());
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        const auto chunk = std::make_unique<char[]>(kReadChunk);
        for (std::size_t j = next++; j < jobs.size(); j = next++) {
            const auto& [folder_name, files] = *jobs[j];
            const std::wstring folder_path = folder_name.empty() ? install_dir_ : join_path(install_dir_, folder_name);
            // The folders on the way were found to be real folders, not links.
            auto folder = EntryHandle::open_folder(extended_length_path(folder_path));
            if (!folder) continue;
            for (const std::size_t k : files) {
                auto file = folder->open_entry(*files_[positions[k]], EntryHandle::Purpose::Read);
                if (file) crcs[k] = content_crc(*file, chunk.get());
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
