#pragma once
// What makes an installation removable: the uninstaller in the install directory
// and the per-user uninstall entry that starts it.
#include <string>
#include <vector>

#include "platform/result.h"

namespace tessaly {

// Copies the running installer into the directory as the uninstaller, replacing
// an earlier one (read-only too). Nothing is copied when the installer already
// runs as that very file.
Status place_uninstaller(const std::wstring& dir);

// The six values of the uninstall entry, in the order they are written.
struct RegistryValue {
    std::wstring name;
    std::wstring data;
};
std::vector<RegistryValue> uninstall_entry_values(const std::wstring& dir);

// Writes the uninstall entry's values one by one with reg.exe; stops at the first
// value that reg.exe refuses, naming it and carrying reg.exe's own error output.
Status register_uninstall_entry(const std::wstring& dir);

}  // namespace tessaly
