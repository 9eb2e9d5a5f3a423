#pragma once
// The background task runtime: long commands run as tasks, and their blocking
// file work runs on a separate pool so that a task waiting for it never starves
// another task of a thread.
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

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

private:
    struct State;
    std::shared_ptr<State> state_;
};

class TaskRuntime {
public:
    // Starts the task; false when the runtime could not start a thread for it.
    bool spawn(std::function<void()> task) { return tasks_.post(std::move(task)); }

    // Runs the function on the blocking pool and waits for its value. An
    // exception thrown by the function is thrown again here. The value arrives
    // once the pool's thread is idle again, so that blocking calls one after
    // another share one thread (under Wine each thread costs about a megabyte).
    template <class F>
    auto run_blocking(F function) -> decltype(function()) {
        using Value = decltype(function());
        auto job = std::make_shared<std::packaged_task<Value()>>(std::move(function));
        auto outcome = std::make_shared<std::promise<Value>>();
        auto done = outcome->get_future();
        if (!blocking_.post([job] { (*job)(); }, [job, outcome] { pass_on(job->get_future(), *outcome); })) {
            throw std::runtime_error("background task failed");
        }
        return done.get();
    }

private:
    template <class Value>
    static void pass_on(std::future<Value> from, std::promise<Value>& to) {
        try {
            if constexpr (std::is_void_v<Value>) {
                from.get();
                to.set_value();
            } else {
                to.set_value(from.get());
            }
        } catch (...) {
            to.set_exception(std::current_exception());
        }
    }

    ElasticPool tasks_;
    ElasticPool blocking_;
};

}  // namespace tessaly
