/*
 * Runs queued jobs on detached threads that start on demand and end after idling, and keeps
 * joinable threads for lingering work. Posting either wakes an idle worker or starts a new one.
 * Workers share ownership of the pool's state, so they can outlive the pool object. After a job, a
 * worker counts itself idle before it runs the job's follow-up, which lets run_and_wait return
 * with that thread ready for reuse.
 */
#include "platform/task_runtime.h"

#include <deque>
#include <mutex>
#include <utility>

#include "platform/slim_lock.h"

namespace tessaly {

struct ElasticPool::State {
    struct Job {
        std::function<void()> work;
        std::function<void()> then;
    };
    SlimLock lock;
    SlimCondition wake;
    std::deque<Job> queue;
    size_t idle = 0;
    bool stopping = false;
};

namespace {

constexpr DWORD kIdleLifetimeMs = 10'000;

template <class State>
void work(std::shared_ptr<State> state) {
    // Held throughout but while a job runs (a job that throws ends the process).
    state->lock.lock();
    std::function<void()> then;  // of the job just done
    for (;;) {
        ++state->idle;
        if (then) std::exchange(then, nullptr)();
        const bool woke = state->wake.wait_for(state->lock, kIdleLifetimeMs, [&] {
            return state->stopping || !state->queue.empty();
        });
        --state->idle;
        // A timeout is reported with the lock held and the queue just seen empty, so no job is
        // left behind. A stopping pool still runs what is queued.
        if (!woke || state->queue.empty()) break;  // idle too long, or the pool is gone

        // Destroyed at the end of this iteration, before `then` runs, so the job's captures are
        // gone when a waiter resumes.
        auto job = std::move(state->queue.front());
        state->queue.pop_front();
        then = std::move(job.then);
        state->lock.unlock();
        job.work();
        state->lock.lock();
    }
    state->lock.unlock();
}

}  // namespace

ElasticPool::ElasticPool() : state_(std::make_shared<State>()) {}

ElasticPool::~ElasticPool() {
    std::lock_guard lock(state_->lock);
    state_->stopping = true;
    state_->wake.notify_all();
}

bool ElasticPool::post(std::function<void()> job, std::function<void()> then) {
    std::lock_guard lock(state_->lock);
    state_->queue.push_back({std::move(job), std::move(then)});
    // A woken worker counts as idle until it gets the lock, so the whole queue is compared: with
    // one idle and two queued, the second job starts a thread.
    if (state_->idle >= state_->queue.size()) {
        state_->wake.notify_one();
        return true;
    }
    if (!start_detached_thread([state = state_] { work(state); })) {
        // The lock has been held since the push, so the last entry is still this job.
        state_->queue.pop_back();
        return false;
    }
    return true;
}

bool ElasticPool::run_and_wait(std::function<void()> job) {
    // Shared with `then`, which may still be inside notify_all() when this returns.
    struct Idle {
        SlimLock lock;
        SlimCondition changed;
        bool idle = false;
    };
    auto idle = std::make_shared<Idle>();
    auto mark_idle = [idle] {
        {
            std::lock_guard held(idle->lock);
            idle->idle = true;
        }
        idle->changed.notify_all();
    };
    if (!post(std::move(job), mark_idle)) return false;
    std::lock_guard held(idle->lock);
    idle->changed.wait(idle->lock, [&] { return idle->idle; });
    return true;
}

void TaskRuntime::linger(std::function<void()> work) {
    // Passed without a move, so that it can still run here when no thread starts.
    auto thread = JoinedThread::start(work);
    if (!thread) return work();
    std::lock_guard lock(lingering_lock_);
    lingering_.push_back(std::move(*thread));
}

void TaskRuntime::finish_lingering_work() {
    std::vector<JoinedThread> lingering;
    {
        std::lock_guard lock(lingering_lock_);
        lingering.swap(lingering_);
    }
    // Joined here, outside the lock, as the vector goes.
}

TaskRuntime& TaskRuntimeOnDemand::get() {
    std::lock_guard held(lock_);
    if (!runtime_) runtime_ = std::make_unique<TaskRuntime>();
    return *runtime_;
}

void TaskRuntimeOnDemand::finish_lingering_work() {
    TaskRuntime* runtime = nullptr;
    {
        std::lock_guard held(lock_);
        runtime = runtime_.get();
    }
    // Called outside the lock, so get() is not blocked during the wait; the pointer stays valid
    // because a runtime, once made, is not replaced.
    if (runtime) runtime->finish_lingering_work();
}

}  // namespace tessaly
