#pragma once
// The product's names, files and registry locations, each defined once.
#include <array>
#include <string_view>

namespace tessaly::product {

inline constexpr std::string_view kAppName = "Tessaly";
inline constexpr std::string_view kVersion = "1.0.0";
// The setup program's own identity: its window's and taskbar's, and the name of
// the one-setup-at-a-time claim that its runs and its final cleanup share.
inline constexpr std::string_view kSetupIdentifier = "com.ludeva.desktop.installer";

// Last component of the default install directory, appended to a picked folder,
// and the name of the uninstall registry key.
inline constexpr std::wstring_view kFolderName = L"CorvelDemoBox";
// Middle component of the default install directory under the local application data folder.
inline constexpr std::wstring_view kProgramsFolder = L"Programs";

inline constexpr std::wstring_view kMarkerFileName = L".corvel-install";
// The marker's whole content: two lines ended by line feeds, UTF-8 without a byte-order mark.
inline constexpr std::string_view kMarkerContent = "app=CorvelDemoBox\nversion=1.0.0\n";

// The installer's own working names inside the install directory; no payload
// entry may start with the prefix. An upgrade extracts into the staging folder,
// moves the files it replaces into the backup folder while it swaps, and marks
// a finished swap by renaming the backup folder to the obsolete one.
inline constexpr std::wstring_view kWorkNamePrefix = L".corvel-";
inline constexpr std::wstring_view kStagingFolderName = L".corvel-staging";
inline constexpr std::wstring_view kBackupFolderName = L".corvel-backup";
inline constexpr std::wstring_view kObsoleteFolderName = L".corvel-obsolete";
// The install record beside the marker: the version and each file the payload
// placed, with its size, CRC-32 and last-write time (install/install_record.h).
inline constexpr std::wstring_view kRecordFileName = L".corvel-files";

// Files in the install directory: the product's main executable, the icon of the
// desktop shortcut, and the installer's own copy that uninstalls.
inline constexpr std::wstring_view kMainExecutable = L"Tessaly.exe";
inline constexpr std::wstring_view kDesktopIconFileName = L"desktop-shortcut.ico";
inline constexpr std::wstring_view kUninstallerFileName = L"\u5378\u8F7D Tessaly.exe";  // 卸载 Tessaly.exe

// The shortcut file on the desktop and in the Start menu's Programs folder.
inline constexpr std::wstring_view kShortcutFileName = L"Tessaly.lnk";

inline constexpr std::wstring_view kPublisher = L"Corvel";

// The per-user uninstall entry, below HKEY_CURRENT_USER.
inline constexpr std::wstring_view kUninstallSubkey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox";
inline constexpr std::wstring_view kInstallLocationValue = L"InstallLocation";
inline constexpr std::wstring_view kDisplayNameValue = L"DisplayName";
inline constexpr std::wstring_view kDisplayVersionValue = L"DisplayVersion";
inline constexpr std::wstring_view kPublisherValue = L"Publisher";
inline constexpr std::wstring_view kDisplayIconValue = L"DisplayIcon";
inline constexpr std::wstring_view kUninstallStringValue = L"UninstallString";
inline constexpr std::wstring_view kQuietUninstallStringValue = L"QuietUninstallString";
// Written after the string values above, as DWORDs; their failures are ignored.
inline constexpr std::wstring_view kEstimatedSizeValue = L"EstimatedSize";  // KiB of the installed files
inline constexpr std::wstring_view kNoModifyValue = L"NoModify";
inline constexpr std::wstring_view kNoRepairValue = L"NoRepair";

// The product's executables and uninstallers as they may lie in an install directory,
// in the order in which they are looked for.
inline constexpr std::array<std::wstring_view, 6> kProductFileNames = {
    L"Tessaly.exe",
    L"\u5378\u8F7D Tessaly.exe",  // 卸载 Tessaly.exe
    L"Corvel Game Box.exe",
    L"ludeva-desktop.exe",
    L"CorvelGameBox.exe",
    L"Uninstall Corvel Game Box.exe",
};

// The image names of the product's processes, ended before an install and an
// uninstall; the last three are executables of earlier builds.
inline constexpr std::array<std::wstring_view, 4> kProcessNames = {
    L"Tessaly.exe",
    L"Corvel Game Box.exe",
    L"ludeva-desktop.exe",
    L"CorvelGameBox.exe",
};

// Files of earlier builds that an install deletes from the install directory.
inline constexpr std::array<std::wstring_view, 4> kLegacyFileNames = {
    L"Corvel Game Box.exe",
    L"ludeva-desktop.exe",
    L"CorvelGameBox.exe",
    L"Uninstall Corvel Game Box.exe",
};

}  // namespace tessaly::product

namespace tessaly::product {

// The product's executables by file name: the same names as its processes.
inline constexpr const auto& kProductExecutableNames = kProcessNames;
// The uninstallers of this and earlier builds as they lie in an install directory.
inline constexpr std::array<std::wstring_view, 2> kUninstallerFileNames = {
    L"\u5378\u8F7D Tessaly.exe",  // 卸载 Tessaly.exe
    L"Uninstall Corvel Game Box.exe",
};

// Start-up values under the current user's Run key (below HKEY_CURRENT_USER) that
// builds of the product have written.
inline constexpr std::wstring_view kRunSubkey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::array<std::wstring_view, 6> kStartupValueNames = {
    L"Tessaly", L"Corvel Game Box", L"CorvelDemoBox", L"com.ludeva.desktop", L"CorvelGameBox", L"ludeva-desktop",
};

// Shortcut file names of this and earlier builds, on the desktop and in the Start menu.
inline constexpr std::array<std::wstring_view, 3> kShortcutNames = {
    L"Tessaly.lnk",
    L"Corvel Game Box.lnk",
    L"Corvel\u6F14\u793A\u76D2\u5B50.lnk",  // Corvel演示盒子.lnk
};
// The Start menu's program folder below the roaming application data folder or ProgramData.
inline constexpr std::wstring_view kStartMenuProgramsFolder = L"Microsoft\\Windows\\Start Menu\\Programs";

// Folders of the product's local data in the roaming and the local application data folders.
inline constexpr std::array<std::wstring_view, 5> kAppDataFolderNames = {
    L"ludeva-desktop", L"com.ludeva.desktop", L"CorvelDemoBox", L"Tessaly", L"Corvel Game Box",
};
// Folders that setup programs of the product leave in the temporary directory.
inline constexpr std::array<std::wstring_view, 2> kTempFolderNames = {L"TessalySetup", L"CorvelGameBoxSetup"};

}  // namespace tessaly::product
