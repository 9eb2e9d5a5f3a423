#pragma once
// Ending running processes that setup owns, without a child program: first
// asked to close their windows, then ended.
#include <chrono>
#include <functional>
#include <span>
#include <string_view>

namespace tessaly {

struct ProcessStopWaits {
    // How long processes that were asked to close their windows get to exit by themselves.
    std::chrono::milliseconds close;
    // How long ended processes get, in all, to be gone and let go of their files.
    std::chrono::milliseconds end;
};

// Whether a process, by the full path of its executable, is one to end.
using ImagePathTest = std::function<bool(std::wstring_view image_path)>;

// Ends the processes of this user whose image name equals one of `image_names`
// (ignoring case, as Windows compares file names), name by name in the order
// given, and whose full image path `is_to_end` accepts. The path is read on the
// handle that ends the process, so the one checked is the one ended; a process
// whose path or user cannot be read is left alone, and so is this process.
// Processes with top-level windows are first sent WM_CLOSE and get `waits.close`
// to exit; what is left is terminated and waited for up to `waits.end`. Never fails.
void end_owned_processes(std::span<const std::wstring_view> image_names, const ImagePathTest& is_to_end,
                         ProcessStopWaits waits);

}  // namespace tessaly
