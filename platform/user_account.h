#pragma once
// Who the process runs as.
namespace tessaly {

// Whether the process runs as the LocalSystem account: services, and the default
// context in which deployment tools install. False when the token cannot be read.
bool runs_as_local_system();

}  // namespace tessaly
