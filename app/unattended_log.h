#pragma once
// The log of an unattended run: UTF-8 lines added to the end of the file the
// caller named, each after the local time. Without a file nothing is written;
// a file that cannot be opened does not stop the run (the exit code still tells).
#include <optional>
#include <string>
#include <string_view>

#include "platform/append_file.h"
#include "platform/slim_lock.h"

namespace tessaly {

class UnattendedLog {
public:
    explicit UnattendedLog(const std::optional<std::wstring>& path);

    // Adds one line; may be called from any thread. A failed write is dropped.
    void line(std::string_view text);

private:
    std::optional<AppendFile> file_;
    SlimLock lock_;
};

}  // namespace tessaly
