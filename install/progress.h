#pragma once
// How the install engine reports its progress to whoever shows it.
#include <cstdint>
#include <functional>
#include <string_view>

namespace tessaly {

// Called with a percent (0 to 100) and a short stage text; may be called from
// any thread and must not fail.
using ProgressSink = std::function<void(std::uint8_t percent, std::string_view text)>;

}  // namespace tessaly
