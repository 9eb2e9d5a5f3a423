// What an install of the test product leaves that the tests look for: the
// uninstaller's file name and the values of the uninstall entry.
export const UNINSTALLER = '\u5378\u8f7d Tessaly.exe';

// The uninstall entry's named values for an install into `dir`.
export const uninstallEntry = (dir) => ({
  DisplayName: 'Tessaly',
  DisplayVersion: '1.0.0',
  Publisher: 'Corvel',
  InstallLocation: dir,
  DisplayIcon: `${dir}\\Tessaly.exe`,
  UninstallString: `"${dir}\\${UNINSTALLER}" --uninstall --install-dir "${dir}"`,
  QuietUninstallString: `"${dir}\\${UNINSTALLER}" --uninstall --install-dir "${dir}" --silent`,
});
