#include "install/install_plan.h"

#include <unordered_map>

#include "install/installed_files.h"
#include "platform/comparison_key.h"

namespace tessaly {
namespace {

// Each payload file's recorded counterpart, matched by name as Windows
// compares names, and the recorded files that the payload does not name.
// Every name's key is derived once.
struct RecordMatch {
    std::vector<const RecordedFile*> recorded;  // by payload position; null where the record has none
    std::vector<const RecordedFile*> unmatched;

    RecordMatch(const InstallRecord& record, const std::vector<PayloadFile>& payload) : recorded(payload.size()) {
        std::unordered_map<std::string, std::size_t> positions;
        positions.reserve(payload.size());
        for (std::size_t i = 0; i < payload.size(); ++i) positions.emplace(comparison_key(payload[i].relative), i);
        for (const RecordedFile& file : record.files) {
            const auto at = positions.find(comparison_key(file.relative));
            if (at == positions.end()) {
                unmatched.push_back(&file);
            } else {
                recorded[at->second] = &file;
            }
        }
    }
};

std::vector<std::wstring> relatives_of(const std::vector<PayloadFile>& payload) {
    std::vector<std::wstring> relatives;
    relatives.reserve(payload.size());
    for (const PayloadFile& file : payload) relatives.push_back(file.relative);
    return relatives;
}

// Positions of the payload files whose place holds a file as the record placed it.
std::vector<bool> unchanged_by_time(const InstalledFiles& found, const std::vector<PayloadFile>& payload,
                                    const RecordMatch& match) {
    std::vector<bool> unchanged(payload.size(), false);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const RecordedFile* was = match.recorded[i];
        const auto is = found.file(i);
        if (!was || !is) continue;
        unchanged[i] = was->size == payload[i].size && was->crc32 == payload[i].crc32 && is->size == was->size &&
                       is->last_write == was->last_write;
    }
    return unchanged;
}

// Positions of the payload files whose place holds a file of the same content.
std::vector<bool> unchanged_by_content(const InstalledFiles& found, const std::vector<PayloadFile>& payload) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const auto is = found.file(i);
        if (is && is->size == payload[i].size) candidates.push_back(i);
    }
    const auto crcs = found.content_crcs(candidates);
    std::vector<bool> unchanged(payload.size(), false);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        unchanged[candidates[k]] = crcs[k] == payload[candidates[k]].crc32;
    }
    return unchanged;
}

}  // namespace

bool records_same_product(const InstallRecord& record, std::string_view version, const std::vector<PayloadFile>& payload) {
    if (record.version != version || record.files.size() != payload.size()) return false;
    const RecordMatch match(record, payload);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const RecordedFile* was = match.recorded[i];
        if (!was || was->size != payload[i].size || was->crc32 != payload[i].crc32) return false;
    }
    return true;
}

InstallPlan plan_install(const std::wstring& install_dir, const std::vector<PayloadFile>& payload,
                         const std::optional<InstallRecord>& record, ContentCheck check) {
    InstallPlan plan;
    if (!record && check == ContentCheck::SizeAndTime) {
        for (std::size_t i = 0; i < payload.size(); ++i) plan.to_write.push_back(i);
        return plan;
    }
    const InstalledFiles found = InstalledFiles::find(install_dir, relatives_of(payload));
    std::optional<RecordMatch> match;
    if (record) match.emplace(*record, payload);
    const std::vector<bool> unchanged = check == ContentCheck::Content ? unchanged_by_content(found, payload)
                                                                       : unchanged_by_time(found, payload, *match);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        if (unchanged[i]) {
            plan.kept.push_back({i, found.file(i)->last_write});
        } else {
            plan.to_write.push_back(i);
        }
    }
    if (match) {
        for (const RecordedFile* file : match->unmatched) plan.dropped.push_back(file->relative);
    }
    return plan;
}

InstallRecord record_of_install(const std::wstring& install_dir, std::string_view version,
                                const std::vector<PayloadFile>& payload, const InstallPlan* plan) {
    // A file the install left as it was keeps the time it was found with; only
    // the files written are looked at again.
    std::vector<std::uint64_t> times(payload.size(), 0);
    std::vector<bool> known(payload.size(), false);
    if (plan) {
        for (const KeptFile& file : plan->kept) {
            times[file.position] = file.last_write;
            known[file.position] = true;
        }
    }
    std::vector<std::size_t> positions;
    std::vector<std::wstring> relatives;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        if (known[i]) continue;
        positions.push_back(i);
        relatives.push_back(payload[i].relative);
    }
    const InstalledFiles found = InstalledFiles::find(install_dir, relatives);
    for (std::size_t k = 0; k < positions.size(); ++k) {
        // A file not found is recorded with no time: the next upgrade writes it again.
        if (const auto is = found.file(k)) times[positions[k]] = is->last_write;
    }
    InstallRecord record{std::string(version), {}};
    record.files.reserve(payload.size());
    for (std::size_t i = 0; i < payload.size(); ++i) {
        record.files.push_back({payload[i].relative, payload[i].size, payload[i].crc32, times[i]});
    }
    return record;
}

}  // namespace tessaly
