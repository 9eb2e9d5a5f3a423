#include "platform/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace tessaly {
namespace {

TEST(TaskRuntime, RunsTasksConcurrentlyAndBlockingWorkInBetween) {
    TaskRuntime runtime;
    constexpr int kTasks = 8;
    // Every task waits until all have started: this only ends if each has its own thread.
    std::atomic<int> started{0};
    std::vector<std::promise<int>> results(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        ASSERT_TRUE(runtime.spawn([&, i] {
            ++started;
            while (started < kTasks) std::this_thread::yield();
            results[i].set_value(runtime.run_blocking([i] { return i * i; }));
        }));
    }
    for (int i = 0; i < kTasks; ++i) EXPECT_EQ(results[i].get_future().get(), i * i);
}

// Work that outlasts its task: the caller goes on at once, and whoever ends the
// process (or drops the runtime) waits until it has ended.
TEST(TaskRuntime, LingeringWorkIsWaitedForBeforeTheEnd) {
    std::atomic<int> ended{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        TaskRuntime runtime;
        runtime.linger([&, released] {
            released.wait();
            ++ended;
        });
        EXPECT_EQ(ended, 0) << "linger returns before the work ends";
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            release.set_value();
        });
        runtime.finish_lingering_work();
        EXPECT_EQ(ended, 1);
        releaser.join();

        runtime.linger([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++ended;
        });
    }
    EXPECT_EQ(ended, 2) << "the runtime's destructor waits too";
}

TEST(TaskRuntime, BlockingWorkPassesItsExceptionToTheCaller) {
    TaskRuntime runtime;
    EXPECT_THROW(runtime.run_blocking([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
}

// One blocking call after another finds the thread of the one before idle:
// its value arrives only once that thread waits for work again, so no second
// thread (about a megabyte of memory under Wine) starts in the gap.
TEST(TaskRuntime, BlockingCallsOneAfterAnotherShareOneThread) {
    TaskRuntime runtime;
    std::promise<std::set<std::thread::id>> used;
    ASSERT_TRUE(runtime.spawn([&] {
        std::set<std::thread::id> threads;
        for (int i = 0; i < 300; ++i) threads.insert(runtime.run_blocking([] { return std::this_thread::get_id(); }));
        runtime.run_blocking([] {});  // a call without a value too
        used.set_value(threads);
    }));
    EXPECT_EQ(used.get_future().get().size(), 1u);
}

}  // namespace
}  // namespace tessaly
