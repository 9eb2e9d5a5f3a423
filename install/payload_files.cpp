/*
 * Turns the payload's entries into the list of files that land in the install directory.
 */
#include "install/payload_files.h"

#include "archive/enclosed_name.h"
#include "archive/zip_reader.h"  // names_a_folder
#include "platform/text.h"

namespace tessaly {

std::vector<PayloadFile> payload_files(const PayloadArchive& archive) {
    std::vector<PayloadFile> files;
    files.reserve(archive.size());
    for (std::size_t i = 0; i < archive.size(); ++i) {
        const PayloadEntry& entry = archive.entry(i);
        if (names_a_folder(entry.name)) continue;
        auto relative = enclosed_relative_path(to_utf16(entry.name));
        if (!relative || relative->empty()) continue;
        // Keeps the archive's index, since skipped entries shift positions: with a folder at 0 and
        // a file at 1, the first item has index 1.
        files.push_back({i, std::move(*relative), entry.uncompressed_size, entry.crc32});
    }
    return files;
}

}  // namespace tessaly
