#pragma once
// Exit codes of the setup: the Windows Installer's values, which deployment
// tools and package managers already read.
#include "platform/error_kind.h"
#include "platform/result.h"

namespace tessaly {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitDiskFull = 112;              // ERROR_DISK_FULL
inline constexpr int kExitCancelled = 1602;            // ERROR_INSTALL_USEREXIT: the window closed before the setup completed
inline constexpr int kExitInstallFailure = 1603;       // ERROR_INSTALL_FAILURE: any refusal or failed step
inline constexpr int kExitNotInstalled = 1605;         // ERROR_UNKNOWN_PRODUCT: nothing to uninstall
inline constexpr int kExitAnotherSetupRunning = 1618;  // ERROR_INSTALL_ALREADY_RUNNING
inline constexpr int kExitInvalidCommandLine = 1639;   // ERROR_INVALID_COMMAND_LINE
// ERROR_BAD_CONFIGURATION ("the configuration data for this product is
// corrupt"): --verify found an installed file missing or changed.
inline constexpr int kExitDamaged = 1610;

// The exit code of a failed install or uninstall: a full drive, whether the
// check before the install saw it or a write during it, has its own.
inline int exit_code_of_failure(const Error& error) {
    return is_disk_full(error) ? kExitDiskFull : kExitInstallFailure;
}

}  // namespace tessaly
