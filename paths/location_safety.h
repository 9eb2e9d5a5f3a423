#pragma once
// The locations that the installer must never own or remove.
#include <string_view>

#include "platform/result.h"

namespace tessaly {

// Accepts an absolute path with a final name that is neither a drive root, nor
// one of the user's or the system's well-known folders, nor inside the Windows
// directory, under any spelling that the system resolves to one of them
// (links and junctions included). The folders are looked up afresh on every call.
Status check_location_safety(std::wstring_view path);

// Whether one of the folders that check_location_safety protects, or the Windows
// directory, lies inside the existing folder at `path`: by spelling, or by file
// identity, links followed. Such a folder must never be removed with its content.
bool contains_protected_folder(std::wstring_view path);

}  // namespace tessaly
