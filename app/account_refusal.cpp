/*
 * Turns the account the process runs in into a refusal message that names it, or into no value for
 * a person's account.
 */
#include "app/account_refusal.h"

namespace tessaly {

std::optional<std::string> account_refusal(ProcessAccount account) {
    const char* name = nullptr;
    switch (account) {
        case ProcessAccount::Person: return std::nullopt;
        case ProcessAccount::LocalSystem: name = "SYSTEM"; break;
        case ProcessAccount::LocalService: name = "LOCAL SERVICE"; break;
        case ProcessAccount::NetworkService: name = "NETWORK SERVICE"; break;
    }
    // Person has returned by now, and a std::string cannot be built from a null name, so an
    // account added to the enum needs a case of its own above.
    return "Tessaly installs for the signed-in player and cannot be set up as " + std::string(name) +
           ", whose profile no player sees: deploy the installer in the user's context";
}

}  // namespace tessaly
