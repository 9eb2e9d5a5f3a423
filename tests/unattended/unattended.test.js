// The product executable itself, Tessaly-Setup.exe, run without its page under
// Wine: a prefix without the WebView2 runtime and without a display, as a
// package manager or a deployment script runs it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';

import { spawnOwned } from '../e2e/owned_processes.js';
import { onSmallDrive } from '../e2e/small_drive.js';

const prefix = process.env.WINEPREFIX;
const setupExe = process.env.TESSALY_SETUP_EXE;
const uninstallerExe = process.env.TESSALY_UNINSTALLER_EXE;
const helperDir = process.env.TESSALY_HELPER_DIR;
const uninstallSubkey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox';
const uninstaller = '\u5378\u8f7d Tessaly.exe';
const marker = 'app=CorvelDemoBox\nversion=1.0.0\n';
// The name of the one-setup claim that every setup of the product shares.
const setupIdentifier = 'com.ludeva.desktop.installer';

const unixPath = (windowsPath, winePrefix = prefix) =>
  join(winePrefix, 'drive_c', ...windowsPath.replace(/^C:\\/i, '').split('\\').filter(Boolean));
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const wine = (args, env = {}) => execFileSync('wine', args, { env: { ...process.env, ...env } });

// The payload's entries with the digest of each one's bytes, and its unpacked size.
const payload = JSON.parse(execFileSync('python3', ['-c', `
import hashlib, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps([[i.filename, hashlib.sha256(z.read(i)).hexdigest(), i.file_size] for i in z.infolist()]))
`, process.env.TESSALY_PAYLOAD_ZIP]).toString());
const installBytes = payload.reduce((sum, [, , size]) => sum + size, 0) + statSync(setupExe).size;

// The manifest the build wrote beside the installer.
const manifest = Object.fromEntries(['version', 'installer', 'locale.en-US'].map((kind) => {
  const file = join(process.env.TESSALY_WINGET_DIR, kind === 'version' ? 'Corvel.Tessaly.yaml' : `Corvel.Tessaly.${kind}.yaml`);
  const json = execFileSync('python3', ['-c', 'import json, sys, yaml; print(json.dumps(yaml.safe_load(open(sys.argv[1]))))', file]);
  return [kind, JSON.parse(json.toString())];
}));
const switches = manifest.installer.InstallerSwitches;

// Every exit code the runs of this file have seen, and the entry the silent install wrote.
const seenCodes = new Set();
let installedEntry;

const windowsPath = (unix) => `Z:${unix.replaceAll('/', '\\')}`;

// One argument quoted by the standard Windows rules.
function quoteArgument(arg) {
  if (arg && !/[\s"]/.test(arg)) return arg;
  let quoted = '"';
  let slashes = 0;
  for (const c of arg) {
    if (c === '\\') {
      slashes += 1;
      continue;
    }
    quoted += c === '"' ? `${'\\'.repeat(slashes * 2 + 1)}"` : `${'\\'.repeat(slashes)}${c}`;
    slashes = 0;
  }
  return `${quoted}${'\\'.repeat(slashes * 2)}"`;
}

// Starts a whole command line as Windows starts an uninstall entry's command,
// and waits for it: its full exit code, and the windows that its process made
// as Wine traced them.
function runCommandLine(commandLine, env = {}) {
  return new Promise((resolve) => {
    const child = spawnOwned('wine', [join(helperDir, 'run_command_line.exe'), commandLine], {
      env: { ...process.env, WINEDEBUG: '+pid,trace+win', ...env }, stdio: ['ignore', 'pipe', 'pipe'],
    });
    let [output, trace] = ['', ''];
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => { output += text; });
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => { trace += text; });
    child.on('exit', () => {
      const { pid, exitCode } = JSON.parse(output);
      seenCodes.add(exitCode);
      resolve({ code: exitCode, windows: createdWindows(trace, pid) });
    });
  });
}

const runSetup = (args, env = {}) => runCommandLine([windowsPath(setupExe), ...args].map(quoteArgument).join(' '), env);

// The classes of the windows that the process made and a person could see: not
// message-only ones, nor the hidden ones that COM makes for itself.
function createdWindows(trace, pid) {
  const own = `${pid.toString(16).padStart(4, '0')}:`;
  const classes = [];
  for (const line of trace.split('\n').filter((l) => l.startsWith(own))) {
    // WIN_CreateWindowEx TITLE CLASS ex=... parent=...; HWND_MESSAGE is -3.
    const [, name, parent] = line.match(/WIN_CreateWindowEx \S+ (\S+) .*parent=(\w+)/) ?? [];
    if (name && !/OleMainThreadWndClass|OleDdeWndClass/.test(name) && !/^F+D$/i.test(parent)) classes.push(name);
  }
  return classes;
}

// The lines of a log without their times, each of which must be there.
function logLines(windowsPath) {
  return readFileSync(unixPath(windowsPath), 'utf8').split('\r\n').filter(Boolean).map((line) => {
    assert.match(line, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} /);
    return line.slice(24);
  });
}

const registry = (...args) => wine([join(helperDir, 'registry_values.exe'), ...args]).toString();

// The uninstall entry's string values, or null when there is no entry.
function entryValues() {
  const values = JSON.parse(registry('query', uninstallSubkey));
  return values && Object.fromEntries(Object.entries(values).filter(([, data]) => typeof data === 'string'));
}

const registryValues = () => entryValues() ?? {};
const entryExists = () => entryValues() !== null;

function resetInstallState(dirs) {
  registry('delete', uninstallSubkey);
  for (const dir of dirs) rmSync(unixPath(dir), { recursive: true, force: true });
}

const profile = () => {
  const users = readdirSync(join(prefix, 'drive_c', 'users')).filter((name) => name !== 'Public');
  assert.equal(users.length, 1);
  return `C:\\users\\${users[0]}`;
};

const dir = 'C:\\unattended\\Corvel Box';
const installLog = 'C:\\unattended\\install.log';

test('--silent installs with both shortcuts and no window; the QuietUninstallString as the registry holds it uninstalls and keeps the player\'s data', async () => {
  resetInstallState(['C:\\unattended']);
  mkdirSync(unixPath('C:\\unattended'), { recursive: true });
  const desktopLink = `${profile()}\\Desktop\\Tessaly.lnk`;
  const startMenuLink = `${profile()}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tessaly.lnk`;
  const savedGame = `${profile()}\\AppData\\Roaming\\Tessaly\\save.dat`;
  for (const file of [desktopLink, startMenuLink]) rmSync(unixPath(file), { force: true });
  mkdirSync(unixPath(`${profile()}\\AppData\\Roaming\\Tessaly`), { recursive: true });
  writeFileSync(unixPath(savedGame), 'level 7');

  // The switches as winget passes them.
  const installed = await runCommandLine(`${windowsPath(setupExe)} ${switches.Silent} `
    + `${switches.InstallLocation.replace('<INSTALLPATH>', dir)} ${switches.Log.replace('<LOGPATH>', installLog)}`);
  assert.deepEqual(installed, { code: 0, windows: [] });
  const files = {};
  for (const [name, digest] of payload) files[name] = digest;
  for (const [name, digest] of Object.entries(files)) {
    assert.equal(sha256(readFileSync(join(unixPath(dir), ...name.split('\\')))), digest, name);
  }
  assert.equal(readFileSync(join(unixPath(dir), '.corvel-install'), 'latin1'), marker);
  assert.equal(sha256(readFileSync(join(unixPath(dir), uninstaller))), sha256(readFileSync(uninstallerExe)));
  const uninstallString = `"${dir}\\${uninstaller}" --uninstall --install-dir "${dir}"`;
  assert.deepEqual(registryValues(), {
    DisplayName: 'Tessaly',
    DisplayVersion: '1.0.0',
    Publisher: 'Corvel',
    InstallLocation: dir,
    DisplayIcon: `${dir}\\Tessaly.exe`,
    UninstallString: uninstallString,
    QuietUninstallString: `${uninstallString} --silent`,
  });
  installedEntry = registryValues();
  for (const link of [desktopLink, startMenuLink]) assert.ok(existsSync(unixPath(link)), link);
  const firstExtraction = Math.min(10 + Math.floor(66 / payload.length), 76);
  assert.deepEqual(logLines(installLog), [
    `Start: Tessaly 1.0.0 setup, mode install, silent, arguments: --silent --install-dir "${dir}" --log ${installLog}`,
    'Stage: Reading embedded payload (8%)',
    `Stage: Extracting files (${firstExtraction}%)`,
    'Stage: Installing uninstaller (78%)',
    'Stage: Registering uninstall entry (84%)',
    'Stage: Finishing (96%)',
    'Stage: Done (100%)',
    `Result: success: Tessaly 1.0.0 installed in ${dir}`,
    'Exit code: 0',
  ]);

  const removed = await runCommandLine(registryValues().QuietUninstallString);
  assert.deepEqual(removed, { code: 0, windows: [] });
  assert.equal(entryExists(), false, 'the uninstall entry is gone');
  // What stays is the running uninstaller, which the cleanup script removes on Windows.
  const left = existsSync(unixPath(dir)) ? readdirSync(unixPath(dir)) : [];
  assert.ok(left.length === 0 || (left.length === 1 && left[0] === uninstaller), JSON.stringify(left));
  for (const link of [desktopLink, startMenuLink]) assert.equal(existsSync(unixPath(link)), false, link);
  assert.equal(readFileSync(unixPath(savedGame), 'utf8'), 'level 7', 'the player\'s data stays');

  // With nothing registered and no folder named there is nothing to remove.
  const again = await runSetup(['--uninstall', '--silent', '--log', installLog]);
  assert.deepEqual(again, { code: 1605, windows: [] });
  assert.deepEqual(logLines(installLog).slice(-2), [
    'Result: failed: No installation of Tessaly is registered for this user; name its folder with --install-dir',
    'Exit code: 1605',
  ]);
  rmSync(unixPath(`${profile()}\\AppData\\Roaming\\Tessaly`), { recursive: true, force: true });
  resetInstallState(['C:\\unattended']);
});

// A command line written by hand, as a person or a package manager writes it.
const runRaw = (args) => runCommandLine(`"${windowsPath(setupExe)}" ${args}`);

test('a folder written with its trailing backslash installs there in either order, with the log in a folder made for it', async () => {
  const dir = 'C:\\unattended\\My Games\\\u6e38\u620f \u76d2\u5b50';
  const log = 'C:\\unattended\\new logs\\\u65e5\u5fd7\\setup.log';
  const orders = [
    `--silent --install-dir "${dir}\\" --log "${log}" --no-desktop-shortcut --no-start-menu-shortcut`,
    `--log "${log}" --no-desktop-shortcut --no-start-menu-shortcut --silent --install-dir "${dir}\\"`,
  ];
  for (const args of orders) {
    resetInstallState(['C:\\unattended']);
    const installed = await runRaw(args);
    assert.deepEqual(installed, { code: 0, windows: [] }, args);
    assert.equal(readFileSync(join(unixPath(dir), '.corvel-install'), 'latin1'), marker);
    assert.equal(registryValues().InstallLocation, dir);
    assert.deepEqual(logLines(log).slice(-2), [`Result: success: Tessaly 1.0.0 installed in ${dir}`, 'Exit code: 0']);
  }
  resetInstallState(['C:\\unattended']);
});

test('with --silent, what the program does not understand exits 1639 with the usage in the log, and nothing is installed', async () => {
  const dir = 'C:\\unattended\\Typo';
  const log = 'C:\\unattended\\typo.log';
  const cases = [
    ['a typo', `--silent --install-dir "${dir}" --no-desktop-shortcuts --log "${log}"`, 'Unknown argument: --no-desktop-shortcuts'],
    ['a folder with a space, unquoted', `--silent --log "${log}" --install-dir C:\\unattended\\My Games`, 'Unknown argument: Games'],
    ['an option given twice', `--passive --log "${log}" --install-dir "${dir}" --install-dir "${dir}2"`, 'Option given more than once: --install-dir'],
  ];
  for (const [name, args, problem] of cases) {
    resetInstallState(['C:\\unattended']);
    const refused = await runRaw(args);
    assert.deepEqual(refused, { code: 1639, windows: [] }, name);
    const lines = logLines(log);
    assert.equal(lines[1], 'Usage:', name);
    assert.deepEqual(lines.slice(-2), [`Result: failed: The command line is not understood: ${problem}`, 'Exit code: 1639'], name);
    assert.deepEqual(readdirSync(unixPath('C:\\unattended')), ['typo.log'], name);
    assert.equal(entryExists(), false, name);
  }
  resetInstallState(['C:\\unattended']);
});

test('the installed uninstaller with --silent alone removes its own folder; a log inside the folder works for the install and the uninstall', async () => {
  const dir = 'C:\\unattended\\Own Box';
  const log = `${dir}\\setup.log`;
  resetInstallState(['C:\\unattended']);
  const installed = await runSetup(['--silent', '--install-dir', dir, '--log', log, '--no-desktop-shortcut', '--no-start-menu-shortcut']);
  assert.deepEqual(installed, { code: 0, windows: [] });
  assert.deepEqual(logLines(log).slice(-2), [`Result: success: Tessaly 1.0.0 installed in ${dir}`, 'Exit code: 0']);

  const removed = await runCommandLine(`"${dir}\\${uninstaller}" --silent --log "${log}"`);
  assert.deepEqual(removed, { code: 0, windows: [] });
  assert.equal(entryExists(), false, 'the uninstall entry is gone');
  const lines = logLines(log);
  assert.match(lines.find((l) => l.startsWith('Start:') && l.includes('mode uninstall')), /mode uninstall, silent/);
  assert.deepEqual(lines.slice(-2), [`Result: success: Tessaly uninstalled from ${dir}`, 'Exit code: 0']);
  // What stays is the log and the running uninstaller, which the cleanup script removes on Windows.
  assert.deepEqual(readdirSync(unixPath(dir)).filter((name) => name !== uninstaller), ['setup.log']);
  resetInstallState(['C:\\unattended']);
});

test('a log that cannot be opened is told on standard error, and the run still installs', () => {
  const dir = 'C:\\unattended\\Unlogged';
  resetInstallState(['C:\\unattended']);
  mkdirSync(unixPath('C:\\unattended\\a folder'), { recursive: true });
  const run = spawnSync('wine', [setupExe, '--silent', '--install-dir', dir, '--log', 'C:\\unattended\\a folder',
    '--no-desktop-shortcut', '--no-start-menu-shortcut'], { encoding: 'utf8' });
  assert.equal(run.status, 0);
  assert.match(run.stderr, /^Cannot open the log file: C:\\unattended\\a folder \(.+\); the run goes on without a log\r?$/m);
  assert.equal(readFileSync(join(unixPath(dir), '.corvel-install'), 'latin1'), marker);
  resetInstallState(['C:\\unattended']);
});

test('a --log that names a pipe is refused as a log: nothing reaches the pipe, and the run still installs', async () => {
  const name = `tessaly-log-${process.pid}`;
  const server = spawnOwned('wine', [join(helperDir, 'serve_pipe.exe'), name], { stdio: ['pipe', 'pipe', 'ignore'] });
  let output = '';
  server.stdout.setEncoding('utf8');
  server.stdout.on('data', (text) => { output += text; });
  const served = new Promise((resolve) => server.on('exit', resolve));
  await new Promise((resolve) => server.stdout.once('data', resolve));
  const dir = 'C:\\unattended\\Piped';
  resetInstallState(['C:\\unattended']);
  try {
    const installed = await runSetup(['--silent', '--install-dir', dir, '--log', `\\\\.\\pipe\\${name}`,
      '--no-desktop-shortcut', '--no-start-menu-shortcut']);
    assert.deepEqual(installed, { code: 0, windows: [] });
  } finally {
    server.stdin.end();
    await served;
  }
  assert.equal(JSON.parse(output.trim().split('\n').at(-1)).bytes, 0, output);
  assert.equal(readFileSync(join(unixPath(dir), '.corvel-install'), 'latin1'), marker);
  resetInstallState(['C:\\unattended']);
});

test('--help and /? print the options and the exit codes to the standard output they are given, and exit 0', () => {
  for (const args of [['--help'], ['/?'], ['--silent', '--install-dir', 'C:\\unattended\\Helped', '/?']]) {
    const printed = wine([setupExe, ...args]).toString();
    const lines = printed.split('\r\n');
    assert.equal(lines[0], 'Tessaly 1.0.0 setup', args.join(' '));
    for (const expected of ['  --install-dir DIR         the install folder', '  --help, /?                shows this help',
      '  1602  the window was closed before the install or uninstall completed',
      '  1639  the command line is not understood']) {
      assert.ok(lines.includes(expected), `${args.join(' ')}: ${expected}`);
    }
  }
  assert.equal(existsSync(unixPath('C:\\unattended\\Helped')), false, 'help installs nothing');
});

test('a warning of the run is also a Warning: line in the log', async () => {
  const dir = 'C:\\unattended\\Held Box';
  const log = 'C:\\unattended\\held.log';
  resetInstallState(['C:\\unattended']);
  assert.equal((await runSetup(['--silent', '--install-dir', dir, '--no-desktop-shortcut', '--no-start-menu-shortcut'])).code, 0);
  const held = `${dir}\\Tessaly.exe`;
  const holder = spawnOwned('wine', [join(helperDir, 'hold_file.exe'), held], { stdio: ['pipe', 'pipe', 'ignore'] });
  await new Promise((resolve) => holder.stdout.once('data', resolve));
  try {
    const removed = await runSetup(['--uninstall', '--silent', '--install-dir', dir, '--log', log]);
    assert.equal(removed.code, 0);
  } finally {
    holder.stdin.end();
    await new Promise((resolve) => holder.once('exit', resolve));
  }
  const warnings = logLines(log).filter((line) => line.startsWith('Warning: '));
  assert.equal(warnings.length, 1, warnings.join('\n'));
  assert.match(warnings[0], /^Warning: Install directory could not be fully removed immediately: Cannot remove file: /);
  assert.ok(warnings[0].includes(held), warnings[0]);
  resetInstallState(['C:\\unattended']);
});

test('a protected folder is refused with 1603 and the message in the log, and nothing is written', async () => {
  resetInstallState(['C:\\unattended']);
  mkdirSync(unixPath('C:\\unattended'), { recursive: true });
  const target = 'C:\\windows\\Tessaly';
  const log = 'C:\\unattended\\refused.log';
  const refused = await runSetup(['--silent', '--install-dir', target, '--log', log]);
  assert.deepEqual(refused, { code: 1603, windows: [] });
  assert.deepEqual(logLines(log).slice(1), [
    `Result: failed: For safety, the application cannot be installed in the Windows directory: ${target}`,
    'Exit code: 1603',
  ]);
  assert.equal(existsSync(unixPath(target)), false);
  assert.equal(entryExists(), false);
  assert.deepEqual(readdirSync(unixPath('C:\\unattended')), ['refused.log']);
  resetInstallState(['C:\\unattended']);
});

test('a silent run while another setup of the product runs gives 1618 and writes nothing', async () => {
  // A stand-in for the running setup: it holds the same one-setup claim.
  const holder = spawnOwned('wine', [join(helperDir, 'hold_setup_claim.exe'), setupIdentifier],
    { stdio: ['pipe', 'pipe', 'ignore'] });
  await new Promise((resolve) => holder.stdout.once('data', resolve));
  const dir = 'C:\\unattended\\Second';
  resetInstallState([dir]);
  try {
    const refused = await runSetup(['--silent', '--install-dir', dir]);
    assert.equal(refused.code, 1618);
    assert.equal(existsSync(unixPath(dir)), false);
    assert.equal(entryExists(), false);
  } finally {
    holder.stdin.end();
  }
  // Once the other setup has ended, the same run installs.
  assert.equal((await runSetup(['--silent', '--install-dir', dir, '--no-desktop-shortcut', '--no-start-menu-shortcut'])).code, 0);
  resetInstallState([dir]);
});

test('a drive too small for the product gives 112, with the figures in the log', async (t) => {
  await onSmallDrive(t, prefix, Math.floor(installBytes / 2048), async (mount) => {
    try {
      resetInstallState(['C:\\unattended']);
      mkdirSync(unixPath('C:\\unattended'), { recursive: true });
      const log = 'C:\\unattended\\small.log';
      const refused = await runSetup(['--silent', '--install-dir', 'T:\\Games\\Box', '--log', log]);
      assert.deepEqual(refused, { code: 112, windows: [] });
      const lines = logLines(log);
      assert.match(lines.at(-2), /^Result: failed: Not enough disk space to install into T:\\Games\\Box: the install needs /);
      assert.equal(lines.at(-1), 'Exit code: 112');
      assert.deepEqual(readdirSync(mount), []);
      assert.equal(entryExists(), false);
    } finally {
      resetInstallState(['C:\\unattended']);
    }
  });
});

test('--verify names a deleted and a changed file with 1610, --repair --silent restores both and nothing else, and --verify then gives 0', async () => {
  const folder = 'C:\\unattended\\verified';
  const log = 'C:\\unattended\\verify.log';
  resetInstallState([folder]);
  rmSync(unixPath(log), { force: true });
  assert.equal((await runSetup(['--silent', '--install-dir', folder, '--no-desktop-shortcut', '--no-start-menu-shortcut'])).code, 0);
  const fileOf = (name) => join(unixPath(folder), ...name.split('\\'));
  const files = payload.filter(([name]) => !name.endsWith('/'));
  const [deleted, changed, untouched] = [files[files.length - 1][0], files[0][0], files[1][0]];
  rmSync(fileOf(deleted));
  const bytes = readFileSync(fileOf(changed));
  bytes[0] ^= 0xff;  // the same size, other content
  writeFileSync(fileOf(changed), bytes);
  writeFileSync(fileOf('my notes.txt'), 'the player\'s');
  const untouchedBefore = statSync(fileOf(untouched), { bigint: true });
  const record = readFileSync(join(unixPath(folder), '.corvel-files'));

  assert.deepEqual(await runSetup(['--verify', '--install-dir', folder, '--log', log]), { code: 1610, windows: [] });
  assert.deepEqual(logLines(log).slice(1), [
    `Changed: ${changed}`,
    `Missing: ${deleted}`,
    `Result: failed: Tessaly in ${folder} is damaged: 2 files missing or changed; run the installer with --repair --silent to restore them`,
    'Exit code: 1610',
  ]);
  assert.deepEqual(readFileSync(join(unixPath(folder), '.corvel-files')), record, 'verify writes nothing');
  assert.equal(existsSync(fileOf(deleted)), false, 'verify writes nothing');

  rmSync(unixPath(log));
  assert.deepEqual(await runSetup(['--repair', '--silent', '--install-dir', folder, '--log', log]), { code: 0, windows: [] });
  assert.equal(logLines(log).at(-2), `Result: success: Tessaly 1.0.0 repaired in ${folder}`);
  for (const [name, digest] of files) assert.equal(sha256(readFileSync(fileOf(name))), digest, name);
  assert.equal(readFileSync(fileOf('my notes.txt'), 'utf8'), 'the player\'s');
  const untouchedAfter = statSync(fileOf(untouched), { bigint: true });
  assert.deepEqual([untouchedAfter.ino, untouchedAfter.mtimeNs], [untouchedBefore.ino, untouchedBefore.mtimeNs], 'only the damaged files are written');

  rmSync(unixPath(log));
  assert.deepEqual(await runSetup(['--verify', '--install-dir', folder, '--log', log]), { code: 0, windows: [] });
  assert.equal(logLines(log).at(-2), `Result: success: Tessaly in ${folder} is whole`);
  // The installed uninstaller carries no payload: it repairs nothing, and uninstalls nothing when asked to.
  const uninstallerRepair = await runCommandLine([`${folder}\\${uninstaller}`, '--repair', '--silent'].map(quoteArgument).join(' '));
  assert.equal(uninstallerRepair.code, 1603);
  assert.equal(existsSync(fileOf('Tessaly.exe')), true);
  resetInstallState([folder]);
});

test('the winget manifest names the built installer, the entry that the install wrote and every exit code seen', async () => {
  // The page's start without the WebView2 runtime: its message box returns at once in this prefix.
  assert.equal((await runSetup([])).code, 101);
  for (const [kind, type] of [['version', 'version'], ['installer', 'installer'], ['locale.en-US', 'defaultLocale']]) {
    assert.equal(manifest[kind].ManifestType, type);
    assert.equal(manifest[kind].PackageIdentifier, 'Corvel.Tessaly');
    assert.equal(manifest[kind].PackageVersion, installedEntry.DisplayVersion);
    const [major, minor] = manifest[kind].ManifestVersion.split('.').map(Number);
    assert.ok(major > 1 || (major === 1 && minor >= 10), manifest[kind].ManifestVersion);
  }
  const installer = manifest.installer;
  assert.equal(installer.Installers.length, 1);
  assert.equal(installer.Installers[0].InstallerSha256, sha256(readFileSync(setupExe)).toUpperCase());
  assert.deepEqual(installer.AppsAndFeaturesEntries, [{
    DisplayName: installedEntry.DisplayName,
    Publisher: installedEntry.Publisher,
    DisplayVersion: installedEntry.DisplayVersion,
    ProductCode: uninstallSubkey.split('\\').at(-1),
  }]);
  assert.equal(installer.ProductCode, uninstallSubkey.split('\\').at(-1));
  assert.equal(manifest['locale.en-US'].Publisher, installedEntry.Publisher);
  assert.deepEqual(
    { type: installer.InstallerType, scope: installer.Scope, upgrade: installer.UpgradeBehavior, elevation: installer.ElevationRequirement },
    { type: 'exe', scope: 'user', upgrade: 'install', elevation: 'elevationProhibited' },
  );
  assert.equal(switches.SilentWithProgress, '--passive');
  // winget repair runs the installer with this switch and that of the mode (--silent or --passive).
  assert.deepEqual([switches.Repair, installer.RepairBehavior], ['--repair', 'installer']);
  const listed = new Map(installer.ExpectedReturnCodes.map((c) => [c.InstallerReturnCode, c.ReturnResponse]));
  // 1605 answers only an uninstall and 1610 only a verify, which winget does not read from this list.
  for (const code of [...seenCodes].filter((c) => ![0, 1605, 1610].includes(c))) assert.ok(listed.has(code), `exit code ${code} is listed`);
  assert.deepEqual(Object.fromEntries(listed), {
    112: 'diskFull',
    1602: 'cancelledByUser',
    1603: 'contactSupport',
    1618: 'installInProgress',
    1639: 'invalidParameter',
    101: 'missingDependency',
  });
});
