#pragma once
// The page's channel carried on standard input and output, one JSON object a line.
#include <mutex>
#include <string>

#include "product/records.h"

namespace tessaly {

// Writes whole lines to standard output. Answers and events come from several
// threads; each line is written in one piece under the lock, so lines never interleave.
class StdioChannel {
public:
    void send(const Json& message);

private:
    std::mutex mutex_;
};

}  // namespace tessaly
