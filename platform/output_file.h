#pragma once
// A file created (or truncated) for writing, shared for reading, writing and
// deleting, and closed when the owner goes.
#include <cstdint>
#include <optional>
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

    // Writes all bytes where the last write ended; fails with the system's error text alone.
    Status write(std::string_view bytes);

    // Writes all bytes from `offset` on; two threads may write different places
    // of the file at once.
    Status write_at(std::uint64_t offset, std::string_view bytes);

    // Writes what the system still holds of the file to the disk.
    Status flush();

private:
    explicit OutputFile(unique_file file) : file_(std::move(file)) {}
    static Result<OutputFile> open(std::wstring_view path, unsigned long disposition, unsigned long flags);
    Status write_bytes(std::string_view bytes, std::optional<std::uint64_t> offset);
    unique_file file_;
};

}  // namespace tessaly
