#pragma once
// A thread with a stack size of our choosing, for work that needs more stack
// than the executable's default.
#include <cstddef>
#include <functional>

#include "platform/result.h"

namespace tessaly {

// Runs the function on a new thread with the given stack size and waits for it
// to end. Fails only when the thread cannot be created.
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& function);

}  // namespace tessaly
