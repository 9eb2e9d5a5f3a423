#include "install/install_verify.h"

#include "install/install_record.h"
#include "install/installed_files.h"
#include "paths/comparison_key.h"
#include "paths/path_components.h"
#include "platform/text.h"

namespace tessaly {

Result<std::vector<DamagedFile>> verify_install(const std::wstring& install_dir) {
    auto record = read_install_record(install_dir);
    if (!record) return failure(record.error());
    if (!*record) {
        return failure("There is no install record in " + to_utf8(install_dir) +
                       ": install Tessaly again to write one, then verify");
    }
    const std::vector<RecordedFile>& files = (*record)->files;
    std::vector<std::wstring> relatives;
    relatives.reserve(files.size());
    for (const RecordedFile& file : files) relatives.push_back(file.relative);
    const FoundFiles found = find_files(install_dir, relatives);

    std::vector<std::size_t> to_read;
    std::vector<std::wstring> paths;
    std::vector<DamagedFile> damaged;
    std::vector<bool> changed(files.size(), false);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto is = found.find(comparison_key(files[i].relative));
        if (is == found.end()) continue;
        if (is->second.size != files[i].size) {
            changed[i] = true;
            continue;
        }
        to_read.push_back(i);
        paths.push_back(join_path(install_dir, files[i].relative));
    }
    const auto crcs = content_crcs(paths);
    for (std::size_t k = 0; k < to_read.size(); ++k) changed[to_read[k]] = crcs[k] != files[to_read[k]].crc32;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const bool missing = !found.contains(comparison_key(files[i].relative));
        if (missing || changed[i]) damaged.push_back({files[i].relative, missing});
    }
    return damaged;
}

}  // namespace tessaly
