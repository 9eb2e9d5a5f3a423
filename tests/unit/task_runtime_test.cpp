#include "platform/task_runtime.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/slim_lock.h"
#include "platform/thread.h"

namespace tessaly {
namespace {

// A value handed from one thread to the ones that wait for it.
template <class T>
class Handover {
public:
    void give(T value) {
        {
            std::lock_guard held(lock_);
            value_.emplace(std::move(value));
        }
        given_.notify_all();
    }
    T wait() {
        std::lock_guard held(lock_);
        given_.wait(lock_, [&] { return value_.has_value(); });
        return *value_;
    }

private:
    SlimLock lock_;
    SlimCondition given_;
    std::optional<T> value_;
};

TEST(TaskRuntime, RunsTasksConcurrentlyAndBlockingWorkInBetween) {
    TaskRuntime runtime;
    constexpr int kTasks = 8;
    // Every task waits until all have started: this only ends if each has its own thread.
    std::atomic<int> started{0};
    std::vector<Handover<int>> results(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        ASSERT_TRUE(runtime.spawn([&, i] {
            ++started;
            while (started < kTasks) SwitchToThread();
            results[i].give(runtime.run_blocking([i] { return i * i; }));
        }));
    }
    for (int i = 0; i < kTasks; ++i) EXPECT_EQ(results[i].wait(), i * i);
}

// Work that outlasts its task: the caller goes on at once, and whoever ends the
// process (or drops the runtime) waits until it has ended.
TEST(TaskRuntime, LingeringWorkIsWaitedForBeforeTheEnd) {
    std::atomic<int> ended{0};
    Handover<bool> released;
    {
        TaskRuntime runtime;
        runtime.linger([&] {
            released.wait();
            ++ended;
        });
        EXPECT_EQ(ended, 0) << "linger returns before the work ends";
        auto releaser = JoinedThread::start([&] {
            Sleep(50);
            released.give(true);
        });
        ASSERT_TRUE(releaser) << releaser.error();
        runtime.finish_lingering_work();
        EXPECT_EQ(ended, 1);

        runtime.linger([&] {
            Sleep(50);
            ++ended;
        });
    }
    EXPECT_EQ(ended, 2) << "the runtime's destructor waits too";
}

TEST(TaskRuntime, BlockingWorkPassesItsExceptionToTheCaller) {
    TaskRuntime runtime;
    EXPECT_THROW(runtime.run_blocking([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_THROW(runtime.run_blocking([] { throw std::runtime_error("boom"); }), std::runtime_error);
}

// One blocking call after another finds the thread of the one before idle:
// its value arrives only once that thread waits for work again, so no second
// thread (about a megabyte of memory under Wine) starts in the gap.
TEST(TaskRuntime, BlockingCallsOneAfterAnotherShareOneThread) {
    TaskRuntime runtime;
    Handover<std::set<DWORD>> used;
    ASSERT_TRUE(runtime.spawn([&] {
        std::set<DWORD> threads;
        for (int i = 0; i < 300; ++i) threads.insert(runtime.run_blocking([] { return GetCurrentThreadId(); }));
        runtime.run_blocking([] {});  // a call without a value too
        used.give(threads);
    }));
    EXPECT_EQ(used.wait().size(), 1u);
}

}  // namespace
}  // namespace tessaly
