#include "install/install_plan.h"

#include <unordered_map>
#include <unordered_set>

#include "install/installed_files.h"
#include "platform/comparison_key.h"

namespace tessaly {
namespace {

std::unordered_map<std::string, const RecordedFile*> by_key(const InstallRecord& record) {
    std::unordered_map<std::string, const RecordedFile*> files;
    for (const RecordedFile& file : record.files) files[comparison_key(file.relative)] = &file;
    return files;
}

std::vector<std::wstring> relatives_of(const std::vector<PayloadFile>& payload) {
    std::vector<std::wstring> relatives;
    relatives.reserve(payload.size());
    for (const PayloadFile& file : payload) relatives.push_back(file.relative);
    return relatives;
}

// Positions of the payload files whose place holds a file as the record placed it.
std::vector<bool> unchanged_by_time(const std::wstring& install_dir, const std::vector<PayloadFile>& payload,
                                    const InstallRecord& record) {
    const auto recorded = by_key(record);
    const InstalledFiles found = InstalledFiles::find(install_dir, relatives_of(payload));
    std::vector<bool> unchanged(payload.size(), false);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const auto was = recorded.find(comparison_key(payload[i].relative));
        const auto is = found.file(payload[i].relative);
        if (was == recorded.end() || !is) continue;
        const RecordedFile& file = *was->second;
        unchanged[i] = file.size == payload[i].size && file.crc32 == payload[i].crc32 && is->size == file.size &&
                       is->last_write == file.last_write;
    }
    return unchanged;
}

// Positions of the payload files whose place holds a file of the same content.
std::vector<bool> unchanged_by_content(const std::wstring& install_dir, const std::vector<PayloadFile>& payload) {
    const InstalledFiles found = InstalledFiles::find(install_dir, relatives_of(payload));
    std::vector<std::size_t> candidates;
    std::vector<std::wstring> relatives;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const auto is = found.file(payload[i].relative);
        if (!is || is->size != payload[i].size) continue;
        candidates.push_back(i);
        relatives.push_back(payload[i].relative);
    }
    const auto crcs = found.content_crcs(relatives);
    std::vector<bool> unchanged(payload.size(), false);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        unchanged[candidates[k]] = crcs[k] == payload[candidates[k]].crc32;
    }
    return unchanged;
}

}  // namespace

bool records_same_product(const InstallRecord& record, std::string_view version, const std::vector<PayloadFile>& payload) {
    if (record.version != version || record.files.size() != payload.size()) return false;
    const auto recorded = by_key(record);
    for (const PayloadFile& file : payload) {
        const auto was = recorded.find(comparison_key(file.relative));
        if (was == recorded.end() || was->second->size != file.size || was->second->crc32 != file.crc32) return false;
    }
    return true;
}

InstallPlan plan_install(const std::wstring& install_dir, const std::vector<PayloadFile>& payload,
                         const std::optional<InstallRecord>& record, ContentCheck check) {
    std::vector<bool> unchanged(payload.size(), false);
    if (check == ContentCheck::Content) {
        unchanged = unchanged_by_content(install_dir, payload);
    } else if (record) {
        unchanged = unchanged_by_time(install_dir, payload, *record);
    }
    InstallPlan plan;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        if (!unchanged[i]) plan.to_write.push_back(i);
    }
    if (!record) return plan;
    std::unordered_set<std::string> carried;
    for (const PayloadFile& file : payload) carried.insert(comparison_key(file.relative));
    for (const RecordedFile& file : record->files) {
        if (!carried.contains(comparison_key(file.relative))) plan.dropped.push_back(file.relative);
    }
    return plan;
}

InstallRecord record_of_install(const std::wstring& install_dir, std::string_view version,
                                const std::vector<PayloadFile>& payload) {
    const InstalledFiles found = InstalledFiles::find(install_dir, relatives_of(payload));
    InstallRecord record{std::string(version), {}};
    record.files.reserve(payload.size());
    for (const PayloadFile& file : payload) {
        const auto is = found.file(file.relative);
        // A file not found is recorded with no time: the next upgrade writes it again.
        record.files.push_back({file.relative, file.size, file.crc32, is ? is->last_write : 0});
    }
    return record;
}

}  // namespace tessaly
