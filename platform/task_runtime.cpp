#include "platform/task_runtime.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tessaly {

struct ElasticPool::State {
    struct Job {
        std::function<void()> work;
        std::function<void()> then;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    size_t idle = 0;
    bool stopping = false;
};

namespace {

constexpr auto kIdleLifetime = std::chrono::seconds(10);

template <class State>
void work(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    std::function<void()> then;  // of the job just done
    for (;;) {
        ++state->idle;
        if (then) std::exchange(then, nullptr)();
        const bool woke = state->wake.wait_for(lock, kIdleLifetime, [&] {
            return state->stopping || !state->queue.empty();
        });
        --state->idle;
        if (!woke || state->queue.empty()) return;  // idle too long, or the pool is gone

        auto job = std::move(state->queue.front());
        state->queue.pop_front();
        then = std::move(job.then);
        lock.unlock();
        job.work();
        lock.lock();
    }
}

}  // namespace

ElasticPool::ElasticPool() : state_(std::make_shared<State>()) {}

ElasticPool::~ElasticPool() {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
}

bool ElasticPool::post(std::function<void()> job, std::function<void()> then) {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back({std::move(job), std::move(then)});
    if (state_->idle >= state_->queue.size()) {
        state_->wake.notify_one();
        return true;
    }
    try {
        std::thread(work<State>, state_).detach();
    } catch (const std::system_error&) {
        state_->queue.pop_back();
        return false;
    }
    return true;
}

bool ElasticPool::run_and_wait(std::function<void()> job) {
    // Shared with `then`, which may still be inside set_value() when this returns.
    auto idle = std::make_shared<std::promise<void>>();
    auto ready = idle->get_future();
    if (!post(std::move(job), [idle] { idle->set_value(); })) return false;
    ready.wait();
    return true;
}

void TaskRuntime::linger(std::function<void()> work) {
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

}  // namespace tessaly
