#pragma once
// At most one install or uninstall at a time in the window. The page prevents
// a second one by disabling its controls, but a page that the web view reloads
// (a crashed renderer, a recreated browser) starts over from its first screen
// while the task still runs.
#include "app/shell_host.h"

namespace tessaly {

// The handler, with the long commands guarded: asked again for the command
// that runs, the new invocation waits for the running one and receives its
// answer; the other long command is refused until it ends.
CommandHandler one_long_command_at_a_time(CommandHandler handler);

}  // namespace tessaly
