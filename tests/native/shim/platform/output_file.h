#pragma once
// The native build's stand-in for a file being written: it takes the bytes
// and drops them, and counts itself closed when it goes.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/result.h"

namespace tessaly {

class OutputFile {
public:
    explicit OutputFile(std::atomic<int>& closed) : closed_(&closed) {}
    OutputFile(OutputFile&& other) noexcept : closed_(other.closed_) { other.closed_ = nullptr; }
    OutputFile& operator=(OutputFile&& other) noexcept {
        close();
        closed_ = other.closed_;
        other.closed_ = nullptr;
        return *this;
    }
    ~OutputFile() { close(); }

    Status write(std::string_view) { return {}; }
    Status write_at(std::uint64_t, std::string_view) { return {}; }

private:
    void close() {
        if (closed_) ++*closed_;
        closed_ = nullptr;
    }
    std::atomic<int>* closed_;
};

}  // namespace tessaly
