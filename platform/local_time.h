#pragma once
// The local time as a log line shows it.
#include <string>

namespace tessaly {

// "2026-12-14 13:55:50.123": the local date and time to the millisecond.
std::string local_time_text();

}  // namespace tessaly
