#include "platform/std_streams.h"

#include <windows.h>

#include <utility>

namespace tessaly {

bool write_all(void* handle, std::string_view bytes) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return false;
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool StdinLineReader::read_more() {
    char chunk[65536];
    DWORD count = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!input || input == INVALID_HANDLE_VALUE || !ReadFile(input, chunk, sizeof(chunk), &count, nullptr) ||
        count == 0) {
        return false;
    }
    buffer_.append(chunk, count);
    return true;
}

InputLine StdinLineReader::take_line(size_t length, size_t consumed) {
    InputLine line;
    // The limit counts a carriage return as well. After skipping, even a short remainder is
    // reported as too long, and the flag is cleared for the next line.
    line.too_long = std::exchange(skipping_, false) || length > max_line_bytes_;
    if (!line.too_long) line.text = buffer_.substr(0, length);
    buffer_.erase(0, consumed);
    scanned_ = 0;
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    return line;
}

std::optional<InputLine> StdinLineReader::next_line() {
    for (;;) {
        const size_t end = buffer_.find('\n', scanned_);
        if (end != std::string::npos) return take_line(end, end + 1);
        scanned_ = buffer_.size();
        if (scanned_ > max_line_bytes_) {
            // Only the end of this line is still of interest.
            skipping_ = true;
            buffer_.clear();
            scanned_ = 0;
        }
        // Checked only after the search, so lines already buffered are still handed out once input
        // has ended.
        if (ended_) {
            if (buffer_.empty() && !skipping_) return std::nullopt;
            return take_line(buffer_.size(), buffer_.size());  // a last line without a line feed
        }
        ended_ = !read_more();
    }
}

bool write_stdout(std::string_view bytes) { return write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

void write_stderr_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    write_all(GetStdHandle(STD_ERROR_HANDLE), text);
}

}  // namespace tessaly
