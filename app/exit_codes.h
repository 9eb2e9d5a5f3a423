#pragma once
// Exit codes of an unattended run: the Windows Installer's values, which
// deployment tools already read.
namespace tessaly {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitDiskFull = 112;             // ERROR_DISK_FULL
inline constexpr int kExitInstallFailure = 1603;      // ERROR_INSTALL_FAILURE: any refusal or failed step
inline constexpr int kExitAnotherSetupRunning = 1618;  // ERROR_INSTALL_ALREADY_RUNNING

}  // namespace tessaly
