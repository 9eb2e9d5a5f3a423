#pragma once
// A file created (or truncated) for writing, shared for reading, writing and
// deleting, and closed when the owner goes.
#include <string_view>

#include "platform/result.h"
#include "platform/unique_handle.h"

namespace tessaly {

class OutputFile {
public:
    // Creates the file, or truncates an existing one. Fails with the system's error text alone.
    static Result<OutputFile> create(std::wstring_view path);

    // Creates the file only when nothing is at the path yet: a link there, even
    // one that leads nowhere, counts, and is never followed.
    static Result<OutputFile> create_new(std::wstring_view path);

    // Writes all bytes; fails with the system's error text alone.
    Status write(std::string_view bytes);

private:
    explicit OutputFile(unique_file file) : file_(std::move(file)) {}
    static Result<OutputFile> open(std::wstring_view path, unsigned long disposition, unsigned long flags);
    unique_file file_;
};

}  // namespace tessaly
