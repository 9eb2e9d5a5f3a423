#pragma once
// The native build's stand-in for the Windows thread that is always joined.
#include <functional>
#include <thread>

#include "platform/result.h"

namespace tessaly {

class JoinedThread {
public:
    static Result<JoinedThread> start(std::function<void()> function) { return JoinedThread(std::move(function)); }

    JoinedThread(JoinedThread&&) noexcept = default;
    JoinedThread& operator=(JoinedThread&&) = delete;
    ~JoinedThread() { join(); }

    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    explicit JoinedThread(std::function<void()> function) : thread_(std::move(function)) {}
    std::thread thread_;
};

}  // namespace tessaly
