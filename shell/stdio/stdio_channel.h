#pragma once
// The page's channel carried on standard input and output, one JSON object a line.
#include <string>

#include "platform/slim_lock.h"
#include "product/records.h"

namespace tessaly {

// Writes whole lines to standard output. Answers and events come from several
// threads; each line is written in one piece under the lock, so lines never interleave.
class StdioChannel {
public:
    void send(const Json& message);

private:
    SlimLock lock_;
};

}  // namespace tessaly
