// Looks into a Wine prefix from outside: where a Windows path lies, what a
// registry key holds, where the user's shortcuts go.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';

export const UNINSTALL_KEY = 'HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox';

const prefix = () => process.env.WINEPREFIX;

/** The Unix path of a path on the prefix's drive C. */
export function unixPath(windowsPath) {
  if (!/^C:\\/i.test(windowsPath)) throw new Error(`not on drive C: ${windowsPath}`);
  return join(prefix(), 'drive_c', ...windowsPath.slice(3).split('\\').filter(Boolean));
}

/** The string values of a registry key, or null when the key does not exist. */
export function registryValues(key) {
  // regedit exports UTF-16, so non-ASCII data arrives intact (reg query's output would not).
  const file = join(prefix(), 'drive_c', 'registry-export.reg');
  rmSync(file, { force: true });
  // Bounded: a Wine tool that never returns would otherwise block every test timer.
  spawnSync('wine', ['regedit', '/E', 'C:\\registry-export.reg', key], { stdio: 'ignore', timeout: 60_000 });
  if (!existsSync(file)) return null;
  const text = readFileSync(file).toString('utf16le');
  rmSync(file);
  if (!text.includes(`[${key}]`)) return null;
  const values = {};
  for (const [, name, data] of text.matchAll(/^"([^"]+)"="((?:[^"\\]|\\.)*)"\r?$/gm)) {
    values[name] = data.replace(/\\(.)/g, '$1');
  }
  return values;
}

/** A path in the prefix's user profile folder. */
export function userFolder(...parts) {
  const users = join(prefix(), 'drive_c', 'users');
  const user = readdirSync(users).find((name) => name !== 'Public');
  return join(users, user, ...parts);
}

export const desktopShortcut = () => userFolder('Desktop', 'Tessaly.lnk');
export const startMenuShortcut = () =>
  userFolder('AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Tessaly.lnk');
