#pragma once
// GoogleTest's Notification for the Win32-thread compiler, whose C++ library
// has no std::mutex or std::condition_variable for GoogleTest's own: the
// system's slim lock and condition variable instead. Included ahead of every
// source of GoogleTest and of the tests (-include), as GoogleTest's
// customisation points allow (GTEST_HAS_NOTIFICATION_).
#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

// Lets a controller thread hold threads it made until it notifies them.
class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() {
        AcquireSRWLockExclusive(&lock_);
        notified_ = true;
        ReleaseSRWLockExclusive(&lock_);
        WakeAllConditionVariable(&changed_);
    }

    void WaitForNotification() {
        AcquireSRWLockExclusive(&lock_);
        while (!notified_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        ReleaseSRWLockExclusive(&lock_);
    }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    bool notified_ = false;
};

}  // namespace testing::internal
