#pragma once
// Ending running processes by the name of their image, without a child program.
#include <chrono>
#include <span>
#include <string_view>

namespace tessaly {

// Ends every process whose image name equals one of `image_names` (ignoring
// case, as Windows compares file names), name by name in the order given, and
// then waits up to `wait` in all for them to exit, so that their files are
// free. A process this user may not end (or one that is gone already) is
// skipped; this process itself is never ended. Never fails.
void end_processes_named(std::span<const std::wstring_view> image_names, std::chrono::milliseconds wait);

}  // namespace tessaly
