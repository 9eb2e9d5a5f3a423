#include "platform/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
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

TEST(TaskRuntime, BlockingWorkPassesItsExceptionToTheCaller) {
    TaskRuntime runtime;
    EXPECT_THROW(runtime.run_blocking([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
}

}  // namespace
}  // namespace tessaly
