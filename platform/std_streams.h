#pragma once
// The process's standard streams as raw bytes, without any text-mode translation.
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// Reads standard input one line at a time; the line feed and a carriage return
// before it are removed.
class StdinLineReader {
public:
    // The next line, or nothing at the end of the stream.
    std::optional<std::string> next_line();

private:
    std::string buffer_;
    bool ended_ = false;
};

// Writes all bytes to standard output in one piece; false when that failed.
bool write_stdout(std::string_view bytes);

// Writes one line to standard error; a failure is ignored (a windowed program
// usually has no such stream).
void write_stderr_line(std::string_view line);

}  // namespace tessaly
