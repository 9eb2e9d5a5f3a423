#include "app/unattended_log.h"

#include <mutex>

#include "platform/error_text.h"
#include "platform/local_time.h"
#include "platform/path_changes.h"
#include "platform/path_components.h"
#include "platform/path_queries.h"
#include "platform/std_streams.h"

namespace tessaly {
namespace {

Result<AppendFile> open_log(const std::wstring& path) {
    const std::wstring parent = parent_directory(path);
    if (!parent.empty() && path_kind(parent) == PathKind::Missing) {
        if (auto made = create_directories(parent); !made) return failure(made.error());
    }
    return AppendFile::open(path);
}

}  // namespace

UnattendedLog::UnattendedLog(const std::optional<std::wstring>& path) {
    if (!path) return;
    auto opened = open_log(*path);
    if (!opened) {
        write_stderr_line(file_error("Cannot open the log file", *path, opened.error()) +
                          "; the run goes on without a log");
        return;
    }
    file_.emplace(std::move(*opened));
    open_path_ = *path;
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

void UnattendedLog::warning(std::string_view text) {
    write_stderr_line(text);
    line("Warning: " + std::string(text));
}

}  // namespace tessaly
