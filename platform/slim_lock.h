#pragma once
// A lock and a condition variable for handing work between threads. Both are
// the system's slim kinds, which stay in user mode whenever nobody has to wait.
// They stand in for std::mutex and std::condition_variable, which the
// toolchain's Win32 thread model does not have (and whose winpthreads forms
// entered the kernel, under Wine the Wine server, on every wait).
#include <windows.h>

namespace tessaly {

// An exclusive slim reader/writer lock; it meets BasicLockable, so
// std::lock_guard holds it.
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
    // Waits as wait() does for at most about `milliseconds`; answers whether the predicate holds.
    template <class Predicate>
    bool wait_for(SlimLock& held, DWORD milliseconds, Predicate ready) {
        const ULONGLONG deadline = GetTickCount64() + milliseconds;
        while (!ready()) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) return false;
            SleepConditionVariableSRW(&condition_, &held.lock_, static_cast<DWORD>(deadline - now), 0);
        }
        return true;
    }
    void notify_one() { WakeConditionVariable(&condition_); }
    void notify_all() { WakeAllConditionVariable(&condition_); }

private:
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

}  // namespace tessaly
