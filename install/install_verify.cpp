/*
 * Checks an installation against its record in two steps, the cheap one first. Presence and size
 * come from a lookup by name, and only files that pass both are read for their CRC-32. Findings
 * are kept by position in the record, which gives the result its order.
 */
#include "install/install_verify.h"

#include "install/install_record.h"
#include "install/installed_files.h"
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
    const InstalledFiles found = InstalledFiles::find(install_dir, relatives);

    std::vector<std::size_t> to_read;
    std::vector<bool> missing(files.size(), false);
    std::vector<bool> changed(files.size(), false);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto is = found.file(i);
        missing[i] = !is;
        if (!is) continue;
        // Another size already proves a change, so the content need not be read.
        if (is->size != files[i].size) {
            changed[i] = true;
            continue;
        }
        to_read.push_back(i);
    }
    const auto crcs = found.content_crcs(to_read);
    // The CRCs follow `to_read`, not `files`: with `to_read` {0, 2}, crcs[1] belongs to files[2].
    // An unreadable file has no CRC, which equals no number, so it counts as changed.
    for (std::size_t k = 0; k < to_read.size(); ++k) changed[to_read[k]] = crcs[k] != files[to_read[k]].crc32;
    std::vector<DamagedFile> damaged;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (missing[i] || changed[i]) damaged.push_back({files[i].relative, missing[i]});
    }
    return damaged;
}

}  // namespace tessaly
