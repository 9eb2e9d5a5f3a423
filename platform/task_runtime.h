#pragma once
// The background task runtime: long commands run as tasks, and their blocking
// file work runs on a separate pool so that a task waiting for it never starves
// another task of a thread.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/slim_lock.h"
#include "platform/thread.h"

namespace tessaly {

// A pool that starts a thread whenever work arrives and no thread is idle, and
// lets threads that stay idle for a while end. Its threads are detached: dropping
// the pool never waits for running work, so the process can exit at any moment.
class ElasticPool {
public:
    ElasticPool();
    ~ElasticPool();
    ElasticPool(const ElasticPool&) = delete;
    ElasticPool& operator=(const ElasticPool&) = delete;

    // Queues the job; false when no thread could be started for it. `then`, if
    // given, runs on the job's thread (under the pool's lock, so it must not
    // post) once that thread counts as idle again: whoever it wakes finds the
    // thread free for the next job instead of starting another.
    bool post(std::function<void()> job, std::function<void()> then = {});

    // Runs the job on the pool and returns once its thread is idle again, so
    // that jobs posted one after another share one thread (under Wine each
    // thread costs about a megabyte); false when no thread could be started.
    bool run_and_wait(std::function<void()> job);

private:
    struct State;
    std::shared_ptr<State> state_;
};

class TaskRuntime {
public:
    // Starts the task; false when the runtime could not start a thread for it.
    bool spawn(std::function<void()> task) { return tasks_.post(std::move(task)); }

    // Runs the function on the blocking pool and waits for its value. An
    // exception thrown by the function is thrown again here.
    template <class F>
    auto run_blocking(F function) -> decltype(function()) {
        using Value = decltype(function());
        if constexpr (std::is_void_v<Value>) {
            run_blocking([&] {
                function();
                return true;
            });
        } else {
            // run_and_wait returns once the job's thread is done with both.
            std::optional<Value> value;
            std::exception_ptr thrown;
            const bool ran = blocking_.run_and_wait([&] {
                try {
                    value.emplace(function());
                } catch (...) {
                    thrown = std::current_exception();
                }
            });
            if (!ran) throw std::runtime_error("background task failed");
            if (thrown) std::rethrow_exception(thrown);
            return std::move(*value);
        }
    }

    // Starts work that may go on after the task that started it has answered,
    // such as removing files that nothing needs any more: on a thread of its
    // own, or here and now when no thread can be started. Whoever ends the
    // process first waits for it (finish_lingering_work), and so does the
    // runtime's destructor.
    void linger(std::function<void()> work);

    // Waits until all lingering work has ended.
    void finish_lingering_work();

private:
    ElasticPool tasks_;
    ElasticPool blocking_;
    SlimLock lingering_lock_;
    std::vector<JoinedThread> lingering_;  // last, so that it is joined first
};

// A task runtime made on first use, by whichever thread asks first.
class TaskRuntimeOnDemand {
public:
    TaskRuntime& get();

    // Waits until the lingering work of the runtime, if one was made, has ended.
    void finish_lingering_work();

private:
    SlimLock lock_;
    std::unique_ptr<TaskRuntime> runtime_;
};

}  // namespace tessaly
