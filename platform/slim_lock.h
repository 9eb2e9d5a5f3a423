#pragma once
// A lock and a condition variable for handing work between two threads. Both
// are the system's slim kinds, which stay in user mode whenever nobody has to
// wait; winpthreads' std::mutex and std::condition_variable enter the kernel
// (under Wine, the Wine server) on every wait.
#include <windows.h>

namespace tessaly {

// An exclusive slim reader/writer lock; it meets BasicLockable, so
// std::unique_lock and std::lock_guard hold it.
class SlimLock {
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }

private:
    friend class SlimCondition;
    SRWLOCK lock_ = SRWLOCK_INIT;
};

class SlimCondition {
public:
    SlimCondition() = default;
    SlimCondition(const SlimCondition&) = delete;
    SlimCondition& operator=(const SlimCondition&) = delete;

    // Waits, with the lock held by the caller, until the predicate holds.
    template <class Predicate>
    void wait(SlimLock& held, Predicate ready) {
        while (!ready()) SleepConditionVariableSRW(&condition_, &held.lock_, INFINITE, 0);
    }
    void notify_all() { WakeAllConditionVariable(&condition_); }

private:
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

}  // namespace tessaly
