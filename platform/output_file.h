#pragma once
// A file created (or truncated) for writing, shared for reading, writing and
// deleting, and closed when the owner goes.
#include <string_view>

#include "platform/result.h"
#include "platform/unique_handle.h"

namespace tessaly {

class OutputFile {
public:
    // Fails with the system's error text alone.
    static Result<OutputFile> create(std::wstring_view path);

    // Writes all bytes; fails with the system's error text alone.
    Status write(std::string_view bytes);

private:
    explicit OutputFile(unique_file file) : file_(std::move(file)) {}
    unique_file file_;
};

}  // namespace tessaly
