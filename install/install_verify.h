#pragma once
// Whether an installation is whole: every file its record lists is read back
// and compared with the recorded size and CRC-32. Nothing is written.
#include <string>
#include <vector>

#include "platform/result.h"

namespace tessaly {

struct DamagedFile {
    std::wstring relative;
    bool missing = false;  // else its content differs from the record
};

// The recorded files that are missing or changed, in the record's order;
// empty when the installation is whole. Fails when the folder has no record
// (an install made before records were kept) or it cannot be read.
Result<std::vector<DamagedFile>> verify_install(const std::wstring& install_dir);

}  // namespace tessaly
