/*
 * Sorts system error codes into the few cases callers act on, and sets the pause between attempts.
 */
#include "platform/error_kind.h"

#include <windows.h>

#include <algorithm>

namespace tessaly {

bool is_passing_hold(const Error& error) {
    switch (error.code()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_DELETE_PENDING:
        case ERROR_ACCESS_DENIED:  // what a program answers while it lets a file go
            return true;
        default:
            return false;
    }
}

bool is_disk_full(const Error& error) {
    return error.code() == ERROR_DISK_FULL || error.code() == ERROR_HANDLE_DISK_FULL;
}

bool is_missing(const Error& error) {
    return error.code() == ERROR_FILE_NOT_FOUND || error.code() == ERROR_PATH_NOT_FOUND;
}

// The shift stops growing at 3: 50 ms, 100 ms, then 200 ms each time, so the seven retries of
// retry_while_held wait 1150 ms in all.
void wait_before_retry(int retry) { Sleep(25u << std::min(retry, 3)); }

}  // namespace tessaly
