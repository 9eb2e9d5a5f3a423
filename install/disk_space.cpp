#include "install/disk_space.h"

#include <windows.h>

#include <cstdio>

#include "platform/free_space.h"
#include "platform/text.h"

namespace tessaly {
namespace {

constexpr std::string_view kNotEnoughSpace = "Not enough disk space to install into ";

}  // namespace

Status check_disk_space(const std::wstring& dir, std::uint64_t needed) {
    const auto free = free_disk_space(dir);
    // Free space equal to the need is enough.
    if (!free || *free >= needed) return {};
    // The system's code for a full drive, which the exit code of an unattended install reads.
    return failure(Error(std::string(kNotEnoughSpace) + to_utf8(dir) + ": the install needs " + size_text(needed) +
                             ", and the drive has " + size_text(*free) + " free.",
                         ERROR_DISK_FULL));
}

std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // 3145728 bytes enter as 3072 KB, are divided once more and print as "3.0 MB". The bound on
    // the unit keeps the index inside the array, so larger sizes stay in TB.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f %s", value, units[unit]);
    return text;
}

}  // namespace tessaly
