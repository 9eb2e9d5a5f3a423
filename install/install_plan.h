#pragma once
// What an install over an earlier installation writes and removes. The record
// tells what the earlier install placed; a file the new payload carries
// unchanged, and which is still as it was placed, is neither extracted nor
// moved; a recorded file the payload no longer names is dropped. A file on
// neither list is the player's and is not looked at.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "install/install_record.h"
#include "install/payload_files.h"

namespace tessaly {

// How a file that the payload carries unchanged is known to be intact.
enum class ContentCheck {
    // By its size and last-write time against the record: an upgrade reads no file.
    SizeAndTime,
    // By its size and its content's CRC-32 against the payload: a repair reads every file.
    Content,
};

struct KeptFile {
    std::size_t position;     // in the payload list
    std::uint64_t last_write;  // as the file was found, FILETIME ticks
};

struct InstallPlan {
    std::vector<std::size_t> to_write;  // positions in the payload list, in payload order
    std::vector<KeptFile> kept;         // the payload files left as they are, in payload order
    std::vector<std::wstring> dropped;  // recorded files the payload does not name (relative names)
};

// Whether the record is of this very product: the same version and the same
// files with the same sizes and CRC-32s. An install over it is a repair.
bool records_same_product(const InstallRecord& record, std::string_view version, const std::vector<PayloadFile>& payload);

// Decides from the record (when there is one) and the folder's files. Without
// a record, a size-and-time check has nothing to compare with: every file is
// written and nothing is dropped, as an install always did.
InstallPlan plan_install(const std::wstring& install_dir, const std::vector<PayloadFile>& payload,
                         const std::optional<InstallRecord>& record, ContentCheck check);

// The record of a folder that now holds every payload file: sizes and CRC-32s
// from the payload, last-write times as the folder shows them. The files that
// `plan` left as they are keep the times they were found with, and are not
// looked at again.
InstallRecord record_of_install(const std::wstring& install_dir, std::string_view version,
                                const std::vector<PayloadFile>& payload, const InstallPlan* plan = nullptr);

}  // namespace tessaly
