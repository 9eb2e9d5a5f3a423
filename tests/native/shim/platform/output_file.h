#pragma once
// The native build's stand-in for a file being written: the pipeline only
// hands such files on to be closed, which here counts them.
#include <atomic>

namespace tessaly {

class OutputFile {
public:
    explicit OutputFile(std::atomic<int>& closed) : closed_(&closed) {}
    OutputFile(OutputFile&& other) noexcept : closed_(other.closed_) { other.closed_ = nullptr; }
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile() {
        if (closed_) ++*closed_;
    }

private:
    std::atomic<int>* closed_;
};

}  // namespace tessaly
