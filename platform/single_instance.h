#pragma once
// One setup at a time for a user, in every session of that user: the installer,
// its uninstaller copies, their unattended runs and the final cleanup script
// share the claim, so a second one started by a double click only brings the
// first to the front, and an unattended one refuses.
//
// The claim is a lock file in the user's local application data folder, held
// open without sharing and deleted when closed: only this user can make or hold
// it, and it goes with the process that held it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_handle.h"

namespace tessaly {

class SingleInstance {
public:
    // Claims the lock of the identifier; nothing when another process holds it.
    // Anything that keeps the lock from being opened (a folder or other entry at
    // its path, a folder that cannot be found) counts as held.
    static std::optional<SingleInstance> claim(const std::string& identifier);

    // "{local application data}\{identifier}.setup-lock"; nothing when the folder is unknown.
    static std::optional<std::wstring> lock_path(const std::string& identifier);

private:
    explicit SingleInstance(unique_file lock) : lock_(std::move(lock)) {}
    unique_file lock_;
};

}  // namespace tessaly
