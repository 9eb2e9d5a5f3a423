#pragma once
// The log of an unattended run: UTF-8 lines added to the end of the file the
// caller named, each after the local time. Without a file nothing is written;
// a file that cannot be opened does not stop the run: standard error says so,
// and the exit code still tells.
#include <optional>
#include <string>
#include <string_view>

#include "platform/append_file.h"
#include "platform/slim_lock.h"

namespace tessaly {

class UnattendedLog {
public:
    // Creates the file's missing parent folders, then opens it.
    explicit UnattendedLog(const std::optional<std::wstring>& path);

    // Adds one line; may be called from any thread. A failed write is dropped.
    void line(std::string_view text);

    // Tells a warning on standard error, and adds it as a "Warning: " line.
    void warning(std::string_view text);

    // The path of the open log, a file that the run must neither count as
    // foreign nor remove; nothing without a log.
    const std::optional<std::wstring>& open_path() const { return open_path_; }

private:
    std::optional<AppendFile> file_;
    std::optional<std::wstring> open_path_;
    SlimLock lock_;
};

}  // namespace tessaly
