#pragma once
// The process's standard streams as raw bytes, without any text-mode translation.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

struct InputLine {
    std::string text;
    // The line was longer than the reader's limit; its text was dropped.
    bool too_long = false;
};

// Reads standard input one line at a time; the line feed and a carriage return
// before it are removed. A line longer than the limit is skipped up to its end
// and reported as too long, so that a line without an end never grows without bound.
class StdinLineReader {
public:
    explicit StdinLineReader(std::size_t max_line_bytes) : max_line_bytes_(max_line_bytes) {}

    // The next line, or nothing at the end of the stream.
    std::optional<InputLine> next_line();

private:
    // Reads more input into the buffer; false at the end of the stream.
    bool read_more();
    // The first `length` bytes as a line, removing `consumed` bytes from the buffer.
    InputLine take_line(std::size_t length, std::size_t consumed);

    std::size_t max_line_bytes_;
    std::string buffer_;
    std::size_t scanned_ = 0;  // the bytes of buffer_ known to hold no line feed
    bool skipping_ = false;    // inside a line that is already too long
    bool ended_ = false;
};

// Writes all bytes to the open handle (a stream, a pipe, a console in byte
// mode), however many writes it takes; false when one failed.
bool write_all(void* handle, std::string_view bytes);

// Writes all bytes to standard output in one piece; false when that failed.
bool write_stdout(std::string_view bytes);

// Writes one line to standard error; a failure is ignored (a windowed program
// usually has no such stream).
void write_stderr_line(std::string_view line);

}  // namespace tessaly
