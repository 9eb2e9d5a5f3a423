/*
 * Runs std::function objects on Win32 threads. The ways to start one differ in who keeps the
 * function alive meanwhile: the waiting caller, the thread itself or a JoinedThread.
 */
#include "platform/thread.h"

#include <windows.h>

#include "platform/error_text.h"

namespace tessaly {
namespace {

// Only borrows the function, so the starter must keep it alive until the thread ends.
DWORD WINAPI thread_entry(void* parameter) {
    (*static_cast<const std::function<void()>*>(parameter))();
    return 0;
}

DWORD WINAPI owned_thread_entry(void* parameter) {
    const std::unique_ptr<std::function<void()>> function(static_cast<std::function<void()>*>(parameter));
    (*function)();
    return 0;
}

}  // namespace

Status start_detached_thread(std::function<void()> function) {
    auto owned = std::make_unique<std::function<void()>>(std::move(function));
    unique_handle thread(CreateThread(nullptr, 0, owned_thread_entry, owned.get(), 0, nullptr));
    if (!thread) return failure(last_error_text());
    // Only after creation succeeded: on failure `owned` still frees the function. The thread may
    // already have deleted it, which is harmless, as release() does not touch the object.
    owned.release();  // the thread's now
    return {};
}

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& function) {
    // With the flag, stack_bytes is the reserved size rather than the initially committed one.
    unique_handle thread(CreateThread(nullptr, stack_bytes, thread_entry, const_cast<std::function<void()>*>(&function),
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread) return failure(last_error_text());
    WaitForSingleObject(thread.get(), INFINITE);
    return {};
}

Result<JoinedThread> JoinedThread::start(std::function<void()> function) {
    auto owned = std::make_unique<std::function<void()>>(std::move(function));
    unique_handle thread(CreateThread(nullptr, 0, thread_entry, owned.get(), 0, nullptr));
    if (!thread) return failure(last_error_text());
    return JoinedThread(std::move(owned), std::move(thread));
}

void JoinedThread::join() {
    // Empty after an earlier join or a move, so the destructor can call this in every case.
    if (!thread_) return;
    WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
}

}  // namespace tessaly
