#pragma once
// Setup installs for the signed-in player: a run in a service account would put
// the product where no player sees it, whatever the mode.
#include <optional>
#include <string>

#include "platform/user_account.h"

namespace tessaly {

// The message that refuses a run in the account; nothing for a person's account.
std::optional<std::string> account_refusal(ProcessAccount account);

}  // namespace tessaly
