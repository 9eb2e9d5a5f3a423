#pragma once
// The native build's stand-in for the Windows slim lock: the standard ones,
// which the sanitizers understand.
#include <condition_variable>
#include <mutex>

namespace tessaly {

class SlimLock {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

class SlimCondition {
public:
    template <class Predicate>
    void wait(SlimLock& held, Predicate ready) {
        condition_.wait(held, ready);
    }
    void notify_all() { condition_.notify_all(); }

private:
    std::condition_variable_any condition_;
};

}  // namespace tessaly
