#pragma once
// Who a process runs as.
#include "platform/unique_handle.h"

namespace tessaly {

// The accounts a process can run in, as far as setup cares: a person's own, or
// one of the built-in service accounts, whose profiles no player sees.
enum class ProcessAccount { Person, LocalSystem, LocalService, NetworkService };

// The account of this process. A token that cannot be read counts as a person's.
ProcessAccount current_process_account();

// Whether `process` (opened with PROCESS_QUERY_LIMITED_INFORMATION) runs as the
// same user as this process. False when either token cannot be read.
bool runs_as_current_user(HANDLE process);

}  // namespace tessaly
