#pragma once
// An application handle that records what the back-end asks of its shell.
#include <mutex>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "platform/slim_lock.h"
#include "product/app_handle.h"

namespace tessaly::fixtures {

class FakeApp : public AppHandle {
public:
    void emit(std::string_view event, const Json& payload) override {
        std::lock_guard lock(lock_);
        events.push_back(Json{{"event", event}, {"payload", payload}});
    }
    void minimize_main_window() override { ++minimize_calls; }
    bool request_exit(int exit_code) override {
        exit_requests.push_back(exit_code);
        return true;
    }
    TaskRuntime& task_runtime() override { return runtime_; }

    std::vector<Json> events;
    int minimize_calls = 0;
    std::vector<int> exit_requests;

private:
    SlimLock lock_;
    TaskRuntime runtime_;
};

// Collects the one answer of an invocation, which may come from another thread.
class AnswerBox {
public:
    Responder responder() {
        return {[this](const Json& v) { put(Json{{"ok", true}, {"value", v}}); },
                [this](const Json& e) { put(Json{{"ok", false}, {"error", e}}); }};
    }

    // The answers so far after waiting up to a few seconds for the first one.
    std::vector<Json> wait() {
        std::lock_guard lock(lock_);
        changed_.wait_for(lock_, 10'000, [this] { return !answers_.empty(); });
        return answers_;
    }

    std::vector<Json> now() {
        std::lock_guard lock(lock_);
        return answers_;
    }

private:
    void put(Json answer) {
        std::lock_guard lock(lock_);
        answers_.push_back(std::move(answer));
        changed_.notify_all();
    }

    SlimLock lock_;
    SlimCondition changed_;
    std::vector<Json> answers_;
};

}  // namespace tessaly::fixtures
