#include "shell/stdio/stdio_channel.h"

#include <mutex>

#include "platform/std_streams.h"

namespace tessaly {

void StdioChannel::send(const Json& message) {
    std::string line = to_compact_text(message);
    line += '\n';
    std::lock_guard lock(lock_);
    write_stdout(line);  // a reader that went away loses the message, as a closed page would
}

}  // namespace tessaly
