#pragma once
// A file opened to add to its end: created when missing, never truncated, and
// every write lands at the end even when another process writes to it too.
// Only a file on disk is taken: a link at the path is not followed, and a
// pipe or device there learns nothing of the caller and is refused.
#include <string_view>

#include "platform/result.h"
#include "platform/unique_handle.h"

namespace tessaly {

class AppendFile {
public:
    // Opens or creates the file; fails with the system's error text alone, or
    // with "it is not a file on disk".
    static Result<AppendFile> open(std::wstring_view path);

    // Writes all bytes at the end of the file; fails with the system's error text alone.
    Status write(std::string_view bytes);

private:
    explicit AppendFile(unique_file file) : file_(std::move(file)) {}
    unique_file file_;
};

}  // namespace tessaly
