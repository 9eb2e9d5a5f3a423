// Installs through the stdio shell under Wine when the machine does not
// cooperate: the installer killed halfway, a drive too small for the product,
// links below an earlier install that lead elsewhere, and the entry that
// Windows' installed-apps list reads.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  copyFileSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statfsSync, statSync, symlinkSync,
  writeFileSync,
} from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { UNINSTALLER as uninstaller } from './installed_product.js';
import { onSmallDrive } from './small_drive.js';
import { CANCELLED, StdioHost, stdioExe, stdioUninstallerExe } from './stdio_host.js';

const here = dirname(fileURLToPath(import.meta.url));
const prefix = process.env.WINEPREFIX;
const uninstallKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox';
const marker = 'app=CorvelDemoBox\nversion=1.0.0\n';

const unixPath = (windowsPath) => join(prefix, 'drive_c', ...windowsPath.replace(/^C:\\/i, '').split('\\'));

// The payload's uncompressed size, as the installer counts it.
const payloadBytes = JSON.parse(execFileSync('python3', [join(here, 'payload_entries.py'), process.env.TESSALY_PAYLOAD_ZIP])
  .toString()).reduce((sum, [, , size]) => sum + size, 0);
const installBytes = payloadBytes + statSync(stdioUninstallerExe).size;

// A size as the installer writes it in messages (units of 1024).
function sizeText(bytes) {
  if (bytes < 1024) return `${bytes} bytes`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit + 1 < units.length) { value /= 1024; unit += 1; }
  return `${value.toFixed(1)} ${units[unit]}`;
}

const options = (installDir) => ({
  installDir, createDesktopShortcut: false, createStartMenuShortcut: false, runAfterInstall: false,
});

function freshFolder(windowsPath) {
  rmSync(unixPath(windowsPath), { recursive: true, force: true });
  return unixPath(windowsPath);
}

// Keys below HKEY_CURRENT_USER through the registry API (reg.exe sometimes fails to start under Wine).
function registry(args) {
  return execFileSync('wine', [join(process.env.TESSALY_HELPER_DIR, 'registry_values.exe'), ...args],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
}

// Starts an install and kills the installer at its first "Extracting files" event.
async function killedInstall(dir) {
  const host = new StdioHost();
  let killed = false;
  host.onLine((line) => {
    const message = JSON.parse(line);
    if (!killed && message.kind === 'event' && message.payload.text === 'Extracting files') {
      killed = true;
      host.child.kill('SIGKILL');
    }
  });
  host.send({ kind: 'invoke', id: 1, cmd: 'installer_install', args: { options: options(dir) } });
  await host.exited;
  // Wine's own processes may hold the pipes open after the kill.
  for (const stream of [host.child.stdin, host.child.stdout, host.child.stderr]) stream.destroy();
  assert.equal(killed, true, 'the installer was killed during the extraction');
  assert.equal(host.lines.some((l) => JSON.parse(l).kind === 'answer'), false, 'the install never answered');
}

test('an install killed during the extraction leaves its marker: a retry succeeds and the folder can be uninstalled', async () => {
  const retried = 'C:\\e2e\\killed-retry';
  const uninstalled = 'C:\\e2e\\killed-uninstall';
  for (const dir of [retried, uninstalled]) {
    const root = freshFolder(dir);
    await killedInstall(dir);
    assert.equal(readFileSync(join(root, '.corvel-install'), 'latin1'), marker, dir);
    assert.equal(existsSync(join(root, uninstaller)), false, `${dir}: the install stopped before the uninstaller`);
  }

  const host = new StdioHost();
  const answer = await host.invoke('installer_install', { options: options(retried) }, 60000);
  assert.deepEqual(answer.value, { ok: true, installDir: retried });
  assert.equal(existsSync(join(unixPath(retried), uninstaller)), true);
  assert.equal(await host.close(), 0);

  const uninstall = new StdioHost(['--uninstall', '--install-dir', uninstalled]);
  const removed = await uninstall.invoke('installer_uninstall', { options: { installDir: uninstalled, cleanLocalData: false } }, 60000);
  assert.equal(removed.value.ok, true, JSON.stringify(removed.value));
  assert.equal(existsSync(unixPath(uninstalled)), false);
  assert.equal(await uninstall.close(), 0);
  registry(['delete', uninstallKey]);
});

// A tmpfs of half the install's size mapped as drive T: in the prefix, removed again afterwards.
test('a drive smaller than the product is refused before anything is written, naming both figures', async (t) => {
  await onSmallDrive(t, prefix, Math.floor(installBytes / 2048), async (mount) => {
    const free = Number(statfsSync(mount).bavail) * Number(statfsSync(mount).bsize);
    assert.ok(free < installBytes, 'the drive is smaller than the product');

    const host = new StdioHost();
    const answer = await host.invoke('installer_install', { options: options('T:\\Games\\Box') }, 60000);
    assert.deepEqual(answer.value, {
      ok: false,
      message: `Not enough disk space to install into T:\\Games\\Box: the install needs ${sizeText(installBytes)}, `
        + `and the drive has ${sizeText(free)} free.`,
    });
    const events = host.lines.map((l) => JSON.parse(l)).filter((m) => m.kind === 'event');
    assert.deepEqual(events, []);
    assert.deepEqual(readdirSync(mount), []);
    assert.equal(await host.close(), CANCELLED, 'nothing was installed');
  });
});

test('links below an earlier install that lead elsewhere are never written through', async () => {
  const base = 'C:\\e2e\\links';
  const root = freshFolder(base);
  const outside = join(root, 'outside');
  mkdirSync(join(outside, 'assets'), { recursive: true });
  writeFileSync(join(outside, 'victim.exe'), 'theirs');
  writeFileSync(join(outside, 'assets', 'readme.txt'), 'theirs');

  const cases = [
    // A link where a file goes, to a file and to nowhere. Under Wine a link that leads nowhere
    // looks like nothing at all; an upgrade's new file then takes its place as itself.
    ['file', 'Tessaly.exe', '../outside/victim.exe', 'Cannot replace existing file: C:\\e2e\\links\\file\\Tessaly.exe (a link to another location is in the way, and nothing is changed through a link)'],
    ['dangling', 'Tessaly.exe', '../outside/created.exe', null],
    // A link where a folder goes: under Wine a junction.
    ['junction', 'assets', '../outside/assets', 'Cannot create directory: C:\\e2e\\links\\junction\\assets (the folder is a link to another location, and the installer writes nothing through a link)'],
  ];
  const host = new StdioHost();
  for (const [name, linkName, target, message] of cases) {
    const dir = join(root, name);
    mkdirSync(dir);
    writeFileSync(join(dir, '.corvel-install'), marker);  // an earlier install
    symlinkSync(target, join(dir, linkName));
    const answer = await host.invoke('installer_install', { options: options(`${base}\\${name}`) }, 60000);
    if (message === null) {
      assert.equal(answer.value.ok, true, `${name}: ${answer.value.message}`);
      assert.equal(lstatSync(join(dir, linkName)).isFile(), true, `${name}: the installed file, no link`);
      // The next case is another folder: the entry of this one would refuse it.
      registry(['delete', uninstallKey]);
      continue;
    }
    assert.equal(answer.value.ok, false, name);
    assert.equal(answer.value.message, message);
    assert.equal(lstatSync(join(dir, linkName)).isSymbolicLink(), true, `${name}: the link itself stays under Wine`);
  }
  assert.equal(await host.close(), 0);
  assert.equal(readFileSync(join(outside, 'victim.exe'), 'utf8'), 'theirs');
  assert.equal(readFileSync(join(outside, 'assets', 'readme.txt'), 'utf8'), 'theirs');
  assert.deepEqual(readdirSync(outside).sort(), ['assets', 'victim.exe']);
  assert.deepEqual(readdirSync(join(outside, 'assets')), ['readme.txt']);
  rmSync(root, { recursive: true, force: true });
});

// A copy of the stdio installer that carries another payload, built by the test.
function installerCarrying(entries) {
  const work = mkdtempSync('/tmp/tessaly-payload-');
  const archive = join(work, 'payload.zip');
  execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in json.loads(sys.argv[2]):
        z.writestr(name, text)
`, archive, JSON.stringify(entries)]);
  const exe = join(work, 'tessaly-setup-stdio.exe');
  copyFileSync(stdioExe, exe);
  execFileSync('wine', [join(process.env.TESSALY_HELPER_DIR, 'replace_payload.exe'), exe, archive], { stdio: 'ignore' });
  return { exe, remove: () => rmSync(work, { recursive: true, force: true }) };
}

test('an entry whose path passes 260 characters installs and uninstalls', async () => {
  const dir = 'C:\\e2e\\long-paths';
  const root = freshFolder(dir);
  const deep = `deep\\${'a-folder-name-of-forty-characters-long\\'.repeat(7)}level.txt`;
  assert.ok(`${dir}\\${deep}`.length > 300);
  const installer = installerCarrying([['Tessaly.exe', 'MZ stand-in'], ['desktop-shortcut.ico', 'icon'], [deep, 'far down']]);
  try {
    const host = new StdioHost([], {}, installer.exe);
    const answer = await host.invoke('installer_install', { options: options(dir) }, 60000);
    assert.deepEqual(answer.value, { ok: true, installDir: dir });
    assert.equal(await host.close(), 0);
    assert.equal(readFileSync(join(root, ...deep.split('\\')), 'utf8'), 'far down');

    const uninstall = new StdioHost(['--uninstall', '--install-dir', dir], {}, installer.exe);
    const removed = await uninstall.invoke('installer_uninstall', { options: { installDir: dir, cleanLocalData: false } }, 60000);
    assert.equal(removed.value.ok, true, JSON.stringify(removed.value));
    assert.equal(existsSync(root), false);
    assert.equal(await uninstall.close(), 0);
  } finally {
    installer.remove();
    rmSync(root, { recursive: true, force: true });
  }
});

test('a payload whose names Windows would store elsewhere is refused before anything is created', async () => {
  const cases = [
    [['data\\nul.txt'], 'entry name is a device name that Windows reserves: data\\nul.txt'],
    [['notes.txt', 'notes.txt.'], 'entry name ends in a dot or a space, which Windows removes: notes.txt.'],
    [['Tessaly.exe:Zone.Identifier'], 'entry name holds a character that Windows does not allow in a file name: Tessaly.exe:Zone.Identifier'],
    [['Readme.txt', 'readme.txt'], 'two entries name the same file: Readme.txt and readme.txt'],
    // Where the installer keeps its marker and its staging and backup folders.
    [['.Corvel-staging\\Tessaly.exe'], 'entry name starts with .corvel-, which the installer keeps for its own files: .Corvel-staging\\Tessaly.exe'],
  ];
  for (const [i, [names, reason]] of cases.entries()) {
    const dir = `C:\\e2e\\hostile-${i}\\Box`;
    const root = freshFolder(`C:\\e2e\\hostile-${i}`);
    const installer = installerCarrying([['Tessaly.exe', 'MZ stand-in'], ...names.map((n) => [n, 'x'])]);
    try {
      const host = new StdioHost([], {}, installer.exe);
      const answer = await host.invoke('installer_install', { options: options(dir) }, 60000);
      assert.deepEqual(answer.value, { ok: false, message: `Invalid embedded payload: ${reason}` });
      const events = host.lines.map((l) => JSON.parse(l)).filter((m) => m.kind === 'event').map((m) => m.payload);
      assert.deepEqual(events, [{ percent: 8, text: 'Reading embedded payload' }]);
      assert.equal(existsSync(root), false, 'nothing was created');
      assert.equal(await host.close(), CANCELLED, 'nothing was installed');
    } finally {
      installer.remove();
    }
  }
});

test('the uninstall entry carries the installed size and no Modify or Repair buttons', async () => {
  const dir = 'C:\\e2e\\entry-size';
  freshFolder(dir);
  const host = new StdioHost();
  const answer = await host.invoke('installer_install', { options: options(dir) }, 60000);
  assert.deepEqual(answer.value, { ok: true, installDir: dir });
  assert.equal(await host.close(), 0);
  const entry = JSON.parse(registry(['query', uninstallKey]));
  assert.equal(entry.EstimatedSize, Math.ceil((installBytes + marker.length) / 1024));
  assert.equal(entry.NoModify, 1);
  assert.equal(entry.NoRepair, 1);
  registry(['delete', uninstallKey]);
});
