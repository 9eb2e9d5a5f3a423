#include "app/unattended_log.h"

#include <mutex>

#include "platform/local_time.h"

namespace tessaly {

UnattendedLog::UnattendedLog(const std::optional<std::wstring>& path) {
    if (!path) return;
    if (auto opened = AppendFile::open(*path)) file_.emplace(std::move(*opened));
}

void UnattendedLog::line(std::string_view text) {
    if (!file_) return;
    // One write per line, so that a line never mixes with another writer's.
    std::string row = local_time_text() + " " + std::string(text);
    // A line break inside a message would start a line that does not begin with a time.
    for (char& c : row) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    row += "\r\n";
    std::lock_guard held(lock_);
    (void)file_->write(row);
}

}  // namespace tessaly
