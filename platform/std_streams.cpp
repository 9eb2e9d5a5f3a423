#include "platform/std_streams.h"

#include <windows.h>

#include <utility>

namespace tessaly {
namespace {

bool write_all(HANDLE handle, std::string_view bytes) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return false;
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::optional<std::string> StdinLineReader::next_line() {
    for (;;) {
        const size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (ended_) {
            if (buffer_.empty()) return std::nullopt;
            return std::exchange(buffer_, {});  // a last line without a line feed
        }
        char chunk[4096];
        DWORD count = 0;
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        if (!input || input == INVALID_HANDLE_VALUE || !ReadFile(input, chunk, sizeof(chunk), &count, nullptr) ||
            count == 0) {
            ended_ = true;
        } else {
            buffer_.append(chunk, count);
        }
    }
}

bool write_stdout(std::string_view bytes) { return write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

void write_stderr_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    write_all(GetStdHandle(STD_ERROR_HANDLE), text);
}

}  // namespace tessaly
