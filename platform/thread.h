#pragma once
// Threads of our own: one with a stack size of our choosing, and one that is
// always joined before its owner goes.
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/result.h"
#include "platform/unique_handle.h"

namespace tessaly {

// Runs the function on a new thread with the given stack size and waits for it
// to end. Fails only when the thread cannot be created.
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& function);

// Runs the function on a new thread that nobody waits for. Fails with the
// system's error text when no thread could be created.
Status start_detached_thread(std::function<void()> function);

// A thread running one function, waited for by join() or, at the latest, by
// the destructor: no thread outlives the object that started it.
class JoinedThread {
public:
    // Fails with the system's error text when no thread could be created.
    static Result<JoinedThread> start(std::function<void()> function);

    JoinedThread(JoinedThread&&) noexcept = default;
    JoinedThread& operator=(JoinedThread&&) = delete;
    ~JoinedThread() { join(); }

    // Waits until the function has returned.
    void join();

private:
    JoinedThread(std::unique_ptr<std::function<void()>> function, unique_handle thread)
        : function_(std::move(function)), thread_(std::move(thread)) {}

    std::unique_ptr<std::function<void()>> function_;  // at a fixed address for the thread
    unique_handle thread_;
};

}  // namespace tessaly
