#pragma once
// What makes an installation removable: the uninstaller in the install directory
// and the per-user uninstall entry that starts it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace tessaly {

// The string values of the uninstall entry, in the order they are written.
struct RegistryValue {
    std::wstring name;
    std::wstring data;
};
std::vector<RegistryValue> uninstall_entry_values(const std::wstring& dir);

// Writes the uninstall entry's values one by one through the registry API; stops
// at the first value the system refuses, naming it and carrying the system's error text.
Status register_uninstall_entry(const std::wstring& dir);

// EstimatedSize, in KiB rounded up (at most a DWORD's worth).
std::uint32_t estimated_size_kib(std::uint64_t installed_bytes);

// Adds what Windows' installed-apps list shows beside the string values: the
// installed size, and no Modify or Repair buttons (NoModify and NoRepair = 1).
// Failures are ignored.
void register_uninstall_details(std::uint64_t installed_bytes);

}  // namespace tessaly
