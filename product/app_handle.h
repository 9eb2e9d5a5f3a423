#pragma once
// What the back-end may ask of whichever shell hosts the page.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "platform/task_runtime.h"
#include "product/records.h"

namespace tessaly {

class AppHandle {
public:
    virtual ~AppHandle() = default;

    // Sends one event to every listener of the page; a failed send is dropped.
    virtual void emit(std::string_view event, const Json& payload) = 0;

    // Minimises the window `main` if it exists; every failure is ignored.
    virtual void minimize_main_window() = 0;

    // Asks the event loop to end the process with this exit code; false when the
    // request could not be handed to the loop.
    virtual bool request_exit(int exit_code) = 0;

    // The shared runtime for the long commands, created on first use.
    virtual TaskRuntime& task_runtime() = 0;

    // The folder in which the shell keeps the window's own data while it runs
    // (the web view's profile), if it keeps one: removing it under the open
    // window would pull the page's ground away.
    virtual std::optional<std::wstring> own_profile_folder() const { return std::nullopt; }

    // Whether an install or uninstall has completed in this run: a window
    // closed before that is a setup the person cancelled.
    bool setup_completed() const { return setup_completed_.load(); }
    void note_setup_completed() { setup_completed_.store(true); }

private:
    std::atomic<bool> setup_completed_{false};
};

// Sends one installer:progress event.
void emit_progress(AppHandle& app, std::uint8_t percent, std::string_view text);

}  // namespace tessaly
