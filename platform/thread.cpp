#include "platform/thread.h"

#include <windows.h>

#include "platform/error_text.h"
#include "platform/unique_handle.h"

namespace tessaly {
namespace {

DWORD WINAPI thread_entry(void* parameter) {
    (*static_cast<const std::function<void()>*>(parameter))();
    return 0;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& function) {
    unique_handle thread(CreateThread(nullptr, stack_bytes, thread_entry, const_cast<std::function<void()>*>(&function),
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread) return failure(last_error_text());
    WaitForSingleObject(thread.get(), INFINITE);
    return {};
}

}  // namespace tessaly
