/*
 * Formats the system's local clock as zero-padded text of fixed width, largest unit first, so the
 * fields line up from line to line.
 */
#include "platform/local_time.h"

#include <windows.h>

#include <cstdio>

namespace tessaly {

std::string local_time_text() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The text takes 23 characters and a NUL.
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

}  // namespace tessaly
