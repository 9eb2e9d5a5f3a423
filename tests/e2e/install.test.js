// Installs through the stdio shell under Wine, as the page does, and checks
// what lands on disk, in the registry and in the shortcuts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { UNINSTALLER as uninstaller, uninstallEntry } from './installed_product.js';
import { spawnOwned } from './owned_processes.js';
import { CANCELLED, StdioHost, stdioExe, stdioUninstallerExe } from './stdio_host.js';

const here = dirname(fileURLToPath(import.meta.url));
const prefix = process.env.WINEPREFIX;
const helperDir = process.env.TESSALY_HELPER_DIR;
const uninstallSubkey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox';
const marker = 'app=CorvelDemoBox\nversion=1.0.0\n';

// C:\a\b inside the prefix as a Unix path.
const unixPath = (windowsPath, winePrefix = prefix) =>
  join(winePrefix, 'drive_c', ...windowsPath.replace(/^C:\\/i, '').split('\\'));

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The payload's entries in archive order, with the digest of each one's bytes
// (a ZIP or a solid payload, as the installer under test carries).
const payload = JSON.parse(execFileSync('python3', [join(here, 'payload_entries.py'), process.env.TESSALY_PAYLOAD_ZIP])
  .toString()).map(([name, digest]) => [name, digest]);

const extractionEvents = payload.map((_, i) => ({
  percent: Math.min(10 + Math.floor((66 * (i + 1)) / payload.length), 76), text: 'Extracting files',
}));
const eventsAfterExtraction = [
  { percent: 78, text: 'Installing uninstaller' },
  { percent: 84, text: 'Registering uninstall entry' },
  { percent: 96, text: 'Finishing' },
  { percent: 100, text: 'Done' },
];
const allEvents = [{ percent: 8, text: 'Reading embedded payload' }, ...extractionEvents, ...eventsAfterExtraction];

// Every file below the folder: relative name (with '\') to digest.
function filesBelow(root, relative = '') {
  const files = {};
  for (const name of readdirSync(join(root, ...relative.split('\\')))) {
    const rel = relative ? `${relative}\\${name}` : name;
    const full = join(root, ...rel.split('\\'));
    if (statSync(full).isDirectory()) Object.assign(files, filesBelow(root, rel));
    else files[rel] = sha256(readFileSync(full));
  }
  return files;
}

// The install record's times are the files' own: it stands here for a record
// that lists exactly the payload's files (installedFiles checks that).
const recordOfPayload = 'a record of the payload\'s files';

// The files below the installed folder, the record checked and replaced by recordOfPayload.
function installedFiles(root) {
  const files = filesBelow(root);
  const lines = readFileSync(join(root, '.corvel-files'), 'utf8').split('\n').filter(Boolean);
  assert.deepEqual(lines.slice(0, 3), ['format=1', 'app=CorvelDemoBox', 'version=1.0.0']);
  assert.deepEqual(lines.slice(3).map((line) => line.split('\t')[4]).sort(), payload.map(([name]) => name).sort());
  return { ...files, '.corvel-files': recordOfPayload };
}

const expectedFiles = () => ({
  ...Object.fromEntries(payload),
  '.corvel-install': sha256(marker),
  '.corvel-files': recordOfPayload,
  [uninstaller]: sha256(readFileSync(stdioUninstallerExe)),
});

function wine(args, env = {}) {
  return execFileSync('wine', args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'ignore'] });
}

// The key's values read through the registry API (strings and DWORDs), or null;
// the helper prints UTF-8, so every character survives.
function registryValues(subkey = uninstallSubkey, env = {}) {
  return JSON.parse(wine([join(helperDir, 'registry_values.exe'), 'query', subkey], env).toString());
}

// The six values the install writes, without the three details beside them.
const namedValues = (values) => Object.fromEntries(
  Object.entries(values).filter(([name]) => !['EstimatedSize', 'NoModify', 'NoRepair'].includes(name)));

function readShortcut(windowsPath) {
  return JSON.parse(wine([join(helperDir, 'read_shortcut.exe'), windowsPath]).toString());
}

async function install(host, options, timeoutMs = 60000) {
  const id = host.nextId++;
  host.send({ kind: 'invoke', id, cmd: 'installer_install', args: { options } });
  const answer = await host.waitFor((m) => m.kind === 'answer' && m.id === id, timeoutMs);
  const events = host.lines.map((l) => JSON.parse(l)).filter((m) => m.kind === 'event').map((m) => m.payload);
  return { value: answer.value, events };
}

const options = (installDir, flags = {}) => ({
  installDir, createDesktopShortcut: false, createStartMenuShortcut: false, runAfterInstall: false, ...flags,
});

function resetInstallState(dirs) {
  wine([join(helperDir, 'registry_values.exe'), 'delete', uninstallSubkey]);
  for (const dir of dirs) rmSync(unixPath(dir), { recursive: true, force: true });
}

test('a fresh install into the default folder writes the payload, the marker, the uninstaller, the entry and both shortcuts', async () => {
  resetInstallState([]);
  const host = new StdioHost();
  // Without an uninstall entry the page proposes the default folder.
  const dir = (await host.invoke('installer_get_state')).value.defaultInstallDir;
  const profile = dir.replace(/\\AppData\\Local\\Programs\\CorvelDemoBox$/, '');
  const desktopLink = `${profile}\\Desktop\\Tessaly.lnk`;
  const startMenuLink = `${profile}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tessaly.lnk`;
  resetInstallState([dir, desktopLink, startMenuLink]);

  const { value, events } = await install(host, options('', { createDesktopShortcut: true, createStartMenuShortcut: true }));
  assert.deepEqual(value, { ok: true, installDir: dir });
  assert.deepEqual(events, allEvents);
  assert.deepEqual(installedFiles(unixPath(dir)), expectedFiles());
  assert.equal(readFileSync(join(unixPath(dir), '.corvel-install'), 'latin1'), marker);

  assert.deepEqual(namedValues(registryValues()), uninstallEntry(dir));
  assert.deepEqual(readShortcut(desktopLink), {
    target: `${dir}\\Tessaly.exe`, workingDirectory: dir, iconFile: `${dir}\\desktop-shortcut.ico`, iconIndex: 0,
  });
  assert.deepEqual(readShortcut(startMenuLink), {
    target: `${dir}\\Tessaly.exe`, workingDirectory: dir, iconFile: `${dir}\\Tessaly.exe`, iconIndex: 0,
  });
  assert.equal(await host.close(), 0);
});

test('a new nested folder is created with its ancestors, and the entry follows it', async () => {
  const dir = 'C:\\e2e\\\u65b0 \u6587\u4ef6\u5939\\Games\\Box';
  resetInstallState(['C:\\e2e\\\u65b0 \u6587\u4ef6\u5939']);
  const host = new StdioHost();
  const { value, events } = await install(host, options(`  ${dir.replaceAll('\\', '/')}/  `));
  assert.deepEqual(value, { ok: true, installDir: dir });
  assert.deepEqual(events, allEvents);
  assert.deepEqual(installedFiles(unixPath(dir)), expectedFiles());
  const values = registryValues();
  assert.equal(values.InstallLocation, dir);
  assert.equal(values.UninstallString, `"${dir}\\${uninstaller}" --uninstall --install-dir "${dir}"`);
  assert.equal(await host.close(), 0);
});

test('an install over an earlier one replaces read-only files, deletes legacy files and keeps the user\'s', async () => {
  const dir = 'C:\\e2e\\over';
  resetInstallState([dir]);
  const root = unixPath(dir);
  mkdirSync(join(root, 'assets'), { recursive: true });
  for (const [name, text] of [['Tessaly.exe', 'old'], [uninstaller, 'old uninstaller'], ['CorvelGameBox.exe', 'legacy'],
    ['assets\\readme.txt', 'old readme'], ['my-save.dat', 'progress']]) {
    const file = join(root, ...name.split('\\'));
    writeFileSync(file, text);
    if (name !== 'my-save.dat') chmodSync(file, 0o444);  // Wine shows a file without write permission as read-only
  }
  const host = new StdioHost();
  const { value } = await install(host, options(dir));
  assert.deepEqual(value, { ok: true, installDir: dir });
  // The replaced files may still be going after the answer; the process waits for them before it ends.
  assert.equal(await host.close(), 0);
  assert.deepEqual(installedFiles(root), { ...expectedFiles(), 'my-save.dat': sha256('progress') });
});

// The placed uninstaller is the program without the payload: started plainly it
// offers the uninstall of its own folder, and running copies of the product
// are ended before the folder goes.
test('round trip: the installed uninstaller, started without options, uninstalls its own folder', async () => {
  const dir = 'C:\\e2e\\round trip';
  resetInstallState([dir]);
  const installer = new StdioHost();
  assert.deepEqual((await install(installer, options(dir))).value, { ok: true, installDir: dir });
  assert.equal(await installer.close(), 0);
  const root = unixPath(dir);
  assert.ok(statSync(join(root, uninstaller)).size < 1024 * 1024, 'the uninstaller carries no payload');

  // The installed product, still running: a stand-in that waits until it is ended.
  copyFileSync(join(helperDir, 'idle_product.exe'), join(root, 'Tessaly.exe'));
  const product = spawnOwned('wine', [join(root, 'Tessaly.exe')], { stdio: 'ignore' });
  const ended = new Promise((resolve) => product.on('exit', () => resolve(true)));
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.equal(product.exitCode, null, 'the stand-in product runs before the uninstall');

  const host = new StdioHost([], {}, join(root, uninstaller));
  const state = (await host.invoke('installer_get_state')).value;
  assert.deepEqual(state, {
    mode: 'uninstall', appName: 'Tessaly', version: '1.0.0', defaultInstallDir: dir, existingInstallDir: dir,
  });
  const answer = await host.invoke('installer_uninstall', { options: { installDir: dir, cleanLocalData: false } }, 60000);
  assert.equal(answer.value.ok, true, JSON.stringify(answer.value));
  const timeout = new Promise((resolve) => setTimeout(() => resolve(false), 10000));
  assert.equal(await Promise.race([ended, timeout]), true, 'the product process was ended');
  // Under Wine the running uninstaller cannot delete itself; everything else is gone.
  assert.deepEqual(readdirSync(root), [uninstaller]);
  assert.throws(() => wine(['reg', 'query', uninstallKey]));
  assert.equal(await host.close(), 0);
  rmSync(root, { recursive: true, force: true });
});

test('folders that cannot hold the product are refused with the exact message and left as they were', async () => {
  const base = 'C:\\e2e\\refused';
  resetInstallState([base]);
  mkdirSync(join(unixPath(base), 'foreign'), { recursive: true });
  writeFileSync(join(unixPath(base), 'foreign', 'notes.txt'), 'mine');
  writeFileSync(unixPath(`${base}\\plain-file`), 'a file');

  const host = new StdioHost();
  const cases = [
    [`${base}\\foreign`, 'The selected folder contains files that do not belong to Tessaly. Choose an empty folder or the existing application folder.'],
    [`${base}\\plain-file`, `Install path is not a directory: ${base}\\plain-file`],
    [`${base}\\plain-file\\Box`, `Cannot prepare install directory: ${base}\\plain-file (`],
  ];
  for (const [dir, message] of cases) {
    const { value } = await install(host, options(dir));
    assert.equal(value.ok, false, dir);
    if (message.endsWith('(')) assert.ok(value.message.startsWith(message), value.message);
    else assert.deepEqual(value, { ok: false, message });
  }
  assert.deepEqual(filesBelow(unixPath(base)), { 'foreign\\notes.txt': sha256('mine'), 'plain-file': sha256('a file') });
  assert.equal(await host.close(), CANCELLED, 'nothing was installed');
});

test('a running copy of the product in the install folder is ended, one of the same name elsewhere is not', async () => {
  resetInstallState(['C:\\e2e\\stops', 'C:\\e2e\\elsewhere']);
  const copies = ['C:\\e2e\\stops', 'C:\\e2e\\elsewhere'].map((folder) => {
    mkdirSync(unixPath(folder), { recursive: true });
    copyFileSync(join(helperDir, 'idle_product.exe'), join(unixPath(folder), 'Tessaly.exe'));
    const product = spawnOwned('wine', [`${folder}\\Tessaly.exe`], { stdio: 'ignore' });
    product.ended = new Promise((resolve) => product.on('exit', () => resolve(true)));
    return product;
  });
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.deepEqual(copies.map((c) => c.exitCode), [null, null], 'the stand-ins run before the install');

  const host = new StdioHost();
  const { value } = await install(host, options('C:\\e2e\\stops'));
  assert.equal(value.ok, true, value.message);
  const timeout = new Promise((resolve) => setTimeout(() => resolve(false), 10000));
  assert.equal(await Promise.race([copies[0].ended, timeout]), true, 'the copy in the install folder was ended');
  assert.equal(copies[1].exitCode, null, 'the copy elsewhere still runs');
  assert.equal(await host.close(), 0);
  resetInstallState(['C:\\e2e\\stops', 'C:\\e2e\\elsewhere']);
});

test('an install and an uninstall work where a policy makes reg.exe refuse to run', async () => {
  // A throwaway prefix whose reg.exe is the refusing stand-in: hard links for
  // the bulk, real copies of what Wine rewrites.
  const throwaway = mkdtempSync('/tmp/tessaly-refusing-reg-');
  try {
    execFileSync('cp', ['-al', `${prefix}/.`, throwaway]);
    for (const name of ['system.reg', 'user.reg', 'userdef.reg']) {
      rmSync(join(throwaway, name));
      copyFileSync(join(prefix, name), join(throwaway, name));
    }
    for (const folder of ['system32', 'syswow64']) {
      const tool = join(throwaway, 'drive_c', 'windows', folder, 'reg.exe');
      if (!existsSync(tool)) continue;
      rmSync(tool);
      copyFileSync(join(helperDir, 'fake_tool.exe'), tool);
    }
    const env = {
      WINEPREFIX: throwaway,
      WINEDLLOVERRIDES: `${process.env.WINEDLLOVERRIDES};reg.exe=n`,
      FAKE_TOOL_STDERR: 'ERROR: Registry editing has been disabled by your administrator.\r\n',
    };
    // The stand-in refuses, as the policy makes the real one refuse.
    assert.throws(() => wine(['reg.exe', 'query', 'HKCU\\Software'], env));
    const dir = 'C:\\e2e\\refusing-reg';
    // The copied registry may still hold an entry of an earlier test, which would refuse another folder.
    wine([join(helperDir, 'registry_values.exe'), 'delete', uninstallSubkey], env);

    const host = new StdioHost([], env);
    const { value, events } = await install(host, options(dir), 120000);
    assert.equal(await host.close(), 0);

    assert.deepEqual(value, { ok: true, installDir: dir });
    assert.deepEqual(events.slice(-4), eventsAfterExtraction);
    const installed = registryValues(uninstallSubkey, env);
    assert.deepEqual(namedValues(installed), uninstallEntry(dir));
    assert.equal(installed.NoModify, 1);
    assert.equal(installed.NoRepair, 1);
    assert.ok(installed.EstimatedSize > 0);

    const runSubkey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Run';
    wine([join(helperDir, 'registry_values.exe'), 'set', runSubkey, 'Tessaly', `"${dir}\\Tessaly.exe"`], env);
    const uninstalling = new StdioHost(['--uninstall', '--install-dir', dir], env);
    const id = uninstalling.nextId++;
    uninstalling.send({ kind: 'invoke', id, cmd: 'installer_uninstall', args: { options: { installDir: dir, cleanLocalData: false } } });
    const answer = await uninstalling.waitFor((m) => m.kind === 'answer' && m.id === id, 120000);
    assert.equal(await uninstalling.close(), 0);

    assert.equal(answer.value.ok, true, answer.value.message);
    assert.equal(registryValues(uninstallSubkey, env), null);
    assert.equal(registryValues(runSubkey, env)?.Tessaly, undefined);
    assert.equal(existsSync(unixPath(dir, throwaway)), false);
  } finally {
    try {
      execFileSync('wineserver', ['-k'], { env: { ...process.env, WINEPREFIX: throwaway } });
    } catch { /* its server had already ended */ }
    rmSync(throwaway, { recursive: true, force: true });
  }
});
