#pragma once
// One setup at a time in a session: the installer, its uninstaller copies and
// their unattended runs share the claim, so a second one started by a double
// click only brings the first to the front, and an unattended one refuses.
#include <optional>
#include <string>

#include "platform/unique_handle.h"

namespace tessaly {

class SingleInstance {
public:
    // Claims the name in the session's namespace; nothing when another process
    // holds it. A claim that cannot be made at all is not held against starting.
    static std::optional<SingleInstance> claim(const std::string& identifier);

private:
    explicit SingleInstance(unique_handle mutex) : mutex_(std::move(mutex)) {}
    unique_handle mutex_;
};

}  // namespace tessaly
