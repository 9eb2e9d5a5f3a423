// The uninstall through the stdio shell under Wine: a product folder as an install
// leaves it, removed by its own uninstaller or from outside; the guard; links
// that point out of the folder; a file held open; the launch of the final cleanup.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync, copyFileSync, existsSync, linkSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync,
  writeFileSync,
} from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { spawnOwned } from './owned_processes.js';
import { CANCELLED, StdioHost, stdioExe } from './stdio_host.js';

const closingNote = 'Final cleanup has been started and will remove the uninstaller after this window closes.';
const uninstallKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox';
const runKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Run';
const runValues = ['Tessaly', 'Corvel Game Box', 'CorvelDemoBox', 'com.ludeva.desktop', 'CorvelGameBox', 'ludeva-desktop'];
const uninstallerName = '卸载 Tessaly.exe';

const driveC = path.join(process.env.WINEPREFIX, 'drive_c');
const toWindows = (unixPath) => `C:\\${path.relative(driveC, unixPath).split(path.sep).join('\\')}`;
const toUnix = (windowsPath) => path.join(driveC, ...windowsPath.slice(3).split('\\'));

// Keys below HKEY_CURRENT_USER through the registry API (reg.exe sometimes fails to start under Wine).
const registry = (args) => execFileSync('wine', [path.join(process.env.TESSALY_HELPER_DIR, 'registry_values.exe'), ...args],
  { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
const registryValues = (key) => JSON.parse(registry(['query', key]));
const regExists = (key, name) => {
  const values = registryValues(key);
  return values !== null && (name === undefined || name in values);
};
const shellFolders = registryValues('Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders');
const shellFolder = (name) => toUnix(shellFolders[name]);

const desktop = shellFolder('Desktop');
const programs = shellFolder('Programs');
const localData = [path.join(shellFolder('AppData'), 'Tessaly'), path.join(shellFolder('Local AppData'), 'CorvelDemoBox')];
const shortcuts = [desktop, programs].flatMap((folder) => ['Tessaly.lnk', 'Tessaly.url'].map((f) => path.join(folder, f)));
const root = path.join(driveC, 'uninstall-tests');

// Installs the product through the stdio shell with both shortcuts, then adds
// what earlier builds and the running product leave: start-up values, Internet
// shortcuts to the product beside the shortcuts, and local data.
async function installProduct(dir) {
  // Each test installs into a folder of its own: an entry left for another would refuse it.
  registry(['delete', uninstallKey]);
  const host = new StdioHost();
  const options = { installDir: toWindows(dir), createDesktopShortcut: true, createStartMenuShortcut: true, runAfterInstall: false };
  const answer = await host.invoke('installer_install', { options }, 60000);
  assert.equal(await host.close(), 0);
  assert.deepEqual(answer.value, { ok: true, installDir: toWindows(dir) });
  for (const name of runValues) registry(['set', runKey, name, `"${toWindows(dir)}\\Tessaly.exe"`]);
  const address = `file:///${encodeURI(toWindows(dir).replaceAll('\\', '/'))}/Tessaly.exe`;
  for (const file of shortcuts.filter((f) => f.endsWith('.url'))) writeFileSync(file, `[InternetShortcut]\r\nURL=${address}\r\n`);
  for (const folder of localData) {
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, 'settings.json'), '{}');
  }
  for (const file of shortcuts) assert.equal(existsSync(file), true, file);
}

function freshFolder(name) {
  const dir = path.join(root, name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  return dir;
}

async function uninstall(installDir, { cleanLocalData = false, exe = stdioExe, env = {} } = {}) {
  const host = new StdioHost(['--uninstall', '--install-dir', installDir], env, exe);
  const answer = await host.invoke('installer_uninstall', { options: { installDir, cleanLocalData } }, 60000);
  const events = host.lines.map((l) => JSON.parse(l)).filter((m) => m.kind === 'event');
  assert.equal(await host.close(), answer.ok && answer.value.ok ? 0 : CANCELLED);
  return { answer: { ok: answer.ok && answer.value.ok, message: answer.value?.message ?? answer.error }, events, stderr: host.stderr };
}

const percents = (events) => events.map((e) => e.payload.percent);
const texts = {
  20: 'Removing shortcuts', 42: 'Removing registry', 54: 'Removing local data', 72: 'Removing install directory',
  86: 'Scheduling final cleanup', 94: 'Verifying cleanup', 100: 'Done',
};
const expectedEvents = (list) => list.map((percent) => ({ kind: 'event', event: 'installer:progress', payload: { percent, text: texts[percent] } }));

after(() => {
  rmSync(root, { recursive: true, force: true });
  registry(['delete', uninstallKey]);
});

test('the installed uninstaller removes everything but itself', async () => {
  for (const cleanLocalData of [false, true]) {
    const dir = path.join(freshFolder(`installed-${cleanLocalData}`), 'CorvelDemoBox');
    await installProduct(dir);

    const { answer, events } = await uninstall(toWindows(dir), { cleanLocalData, exe: path.join(dir, uninstallerName) });

    assert.deepEqual(answer, { ok: true, message: closingNote });
    assert.deepEqual(events, expectedEvents(cleanLocalData ? [20, 42, 54, 72, 86, 100] : [20, 42, 72, 86, 100]));
    assert.deepEqual(readdirSync(dir), [uninstallerName]);
    assert.equal(regExists(uninstallKey), false);
    for (const name of runValues) assert.equal(regExists(runKey, name), false, name);
    for (const file of shortcuts) assert.equal(existsSync(file), false, file);
    for (const folder of localData) assert.equal(existsSync(folder), !cleanLocalData, folder);
  }
});

test('an uninstaller running from elsewhere removes the folder completely', async () => {
  const dir = path.join(freshFolder('outside'), 'My Box');
  await installProduct(dir);
  // Names that Windows paths lose their last dot or space in, and a path beyond MAX_PATH.
  writeFileSync(path.join(dir, 'dot.'), 'x');
  writeFileSync(path.join(dir, 'space '), 'x');
  mkdirSync(path.join(dir, 'dir.'));
  writeFileSync(path.join(dir, 'dir.', 'x'), 'x');
  const deep = path.join(dir, 'deep', ...Array(5).fill('d'.repeat(60)));
  mkdirSync(deep, { recursive: true });
  writeFileSync(path.join(deep, 'file.txt'), 'x');
  const { answer, events } = await uninstall(`  ${toWindows(dir)}\\ `);
  assert.deepEqual(answer, { ok: true, message: closingNote });
  assert.deepEqual(percents(events), [20, 42, 72, 86, 94, 100]);
  assert.equal(existsSync(dir), false);
  assert.equal(existsSync(path.dirname(dir)), true);
});

test('the guard allows only a folder that is provably the product\'s own', async () => {
  const base = freshFolder('guard');
  const refusal = (dir) => `Refusing to remove a folder that has no Tessaly ownership marker: ${toWindows(dir)}`;
  const cases = [
    { name: 'registered apart from case and separator', files: ['Tessaly.exe', uninstallerName], registered: 'SAME\\' },
    { name: 'registered elsewhere', files: ['Tessaly.exe', uninstallerName], registered: 'C:\\Elsewhere', refused: true },
    { name: 'not registered', files: ['Tessaly.exe', uninstallerName], registered: null, refused: true },
    { name: 'no product executable', files: [uninstallerName], registered: 'SAME', refused: true },
    { name: 'no uninstaller', files: ['Tessaly.exe'], registered: 'SAME', refused: true },
  ];
  for (const [i, c] of cases.entries()) {
    const dir = path.join(base, `case${i}`);
    mkdirSync(dir);
    for (const file of c.files) writeFileSync(path.join(dir, file), 'x');
    registry(['delete', uninstallKey]);
    if (c.registered) {
      const location = c.registered.startsWith('SAME') ? toWindows(dir).toUpperCase() + c.registered.slice(4) : c.registered;
      registry(['set', uninstallKey, 'InstallLocation', location]);
    }

    const { answer, events, stderr } = await uninstall(toWindows(dir));

    if (c.refused) {
      assert.deepEqual(answer, { ok: false, message: refusal(dir) }, c.name);
      assert.deepEqual(events, [], c.name);
      assert.deepEqual(readdirSync(dir).sort(), [...c.files].sort(), c.name);
    } else {
      assert.deepEqual(answer, { ok: true, message: closingNote }, c.name);
      assert.equal(existsSync(dir), false, `${c.name}: ${stderr}`);
    }
  }

  writeFileSync(path.join(base, 'file.txt'), 'x');
  const profile = toWindows(path.dirname(desktop));
  const refusedBeforeAnyEvent = [
    [toWindows(path.join(base, 'file.txt')), `Install path is not a directory: ${toWindows(path.join(base, 'file.txt'))}`],
    [profile, `For safety, the selected path cannot be a system or user data root: ${profile}`],
  ];
  await installProduct(path.join(base, 'untouched'));
  for (const [dir, message] of refusedBeforeAnyEvent) {
    const { answer, events } = await uninstall(dir);
    assert.deepEqual(answer, { ok: false, message });
    assert.deepEqual(events, []);
    assert.equal(regExists(uninstallKey), true, 'the uninstall entry stays');
    for (const name of runValues) assert.equal(regExists(runKey, name), true, name);
    for (const file of [...shortcuts, ...localData]) assert.equal(existsSync(file), true, file);
  }
});

test('links inside the folder are never followed, whichever uninstaller runs', async () => {
  for (const fromInside of [true, false]) {
    const base = freshFolder(`links-${fromInside ? 'inside' : 'outside'}`);
    const outside = path.join(base, 'outside');
    mkdirSync(path.join(outside, 'empty'), { recursive: true });
    mkdirSync(path.join(outside, 'full', 'keep'), { recursive: true });
    writeFileSync(path.join(outside, 'precious.txt'), 'precious');
    writeFileSync(path.join(outside, 'full', 'keep', 'precious.txt'), 'precious');
    const dir = path.join(base, 'Box');
    await installProduct(dir);
    // Inside drive_c, Wine shows a relative Unix link to a folder as a junction,
    // and one to a file as the file itself.
    mkdirSync(path.join(dir, 'sub'));
    symlinkSync('../outside/precious.txt', path.join(dir, 'file-link'));
    symlinkSync('../../outside/empty', path.join(dir, 'sub', 'empty-link'));
    symlinkSync('../outside/full', path.join(dir, 'full-link'));

    const exe = fromInside ? path.join(dir, uninstallerName) : stdioExe;
    const { answer, stderr } = await uninstall(toWindows(dir), { exe });

    assert.deepEqual(answer, { ok: true, message: closingNote });
    assert.equal(readFileSync(path.join(outside, 'precious.txt'), 'utf8'), 'precious');
    assert.equal(existsSync(path.join(outside, 'empty')), true);
    assert.equal(readFileSync(path.join(outside, 'full', 'keep', 'precious.txt'), 'utf8'), 'precious');
    // Wine cannot remove a link without following it, where Windows would; the
    // link stays and is reported, and the rest waits for the final cleanup.
    assert.match(stderr, /Install directory could not be fully removed immediately: Cannot remove (file|directory): .*-link \(it is a link that leads outside the folder\)/);
  }
});

test('a file held open stays with the marker, everything else goes, and a second uninstall finishes', async () => {
  const dir = path.join(freshFolder('held'), 'Box');
  await installProduct(dir);
  // In the middle of the folder: entries listed after it must go too.
  const held = path.join(dir, 'assets', 'levels', 'level-01.txt');
  const holder = spawnOwned('wine', [path.join(process.env.TESSALY_HELPER_DIR, 'hold_file.exe'), toWindows(held)], { stdio: ['pipe', 'pipe', 'ignore'] });
  await new Promise((resolve) => holder.stdout.once('data', resolve));

  const { answer, events, stderr } = await uninstall(toWindows(dir));
  holder.stdin.end();
  await new Promise((resolve) => holder.once('exit', resolve));

  assert.deepEqual(answer, { ok: true, message: closingNote });
  assert.deepEqual(percents(events), [20, 42, 72, 86, 100]);
  assert.match(stderr, new RegExp(
    `Install directory could not be fully removed immediately: Cannot remove file: ${toWindows(held).replaceAll('\\', '\\\\')} \\(.+ \\(os error 32\\)\\)\\r?\\n`));
  // Only the held file, the folders that lead to it, and the marker: the folder
  // is still the product's, and a second uninstall is allowed and finishes the job.
  const left = readdirSync(dir, { recursive: true }).map((name) => name.split(path.sep).join('/')).sort();
  assert.deepEqual(left, ['.corvel-install', 'assets', 'assets/levels', 'assets/levels/level-01.txt']);
  const second = await uninstall(toWindows(dir));
  assert.deepEqual(second.answer, { ok: true, message: closingNote });
  assert.equal(existsSync(dir), false);
});

test('a file that stays after the system accepted its deletion keeps the marker', async (t) => {
  const dir = path.join(freshFolder('immutable'), 'Box');
  await installProduct(dir);
  // Wine accepts the deletion of an immutable file and then cannot unlink it,
  // as Windows leaves a name pending while another program holds the file.
  const stays = path.join(dir, 'desktop-shortcut.ico');
  try {
    execFileSync('chattr', ['+i', stays], { stdio: 'ignore' });
  } catch {
    t.skip('chattr +i needs root and a file system that keeps the flag');
    return;
  }
  try {
    const { answer, stderr } = await uninstall(toWindows(dir));

    assert.deepEqual(answer, { ok: true, message: closingNote });
    assert.equal(stderr, `Install directory could not be fully removed immediately: Cannot remove file: ${toWindows(stays)} (it is still there after its deletion)\n`);
    assert.deepEqual(readdirSync(dir).sort(), ['.corvel-install', 'desktop-shortcut.ico']);
  } finally {
    execFileSync('chattr', ['-i', stays], { stdio: 'ignore' });
  }
  const second = await uninstall(toWindows(dir));
  assert.deepEqual(second.answer, { ok: true, message: closingNote });
  assert.equal(existsSync(dir), false);
});

test('a hard link to a read-only file outside leaves that file read-only and whole', async () => {
  const base = freshFolder('hard-link');
  const outside = path.join(base, 'outside.txt');
  writeFileSync(outside, 'precious');
  const dir = path.join(base, 'Box');
  await installProduct(dir);
  linkSync(outside, path.join(dir, 'linked.txt'));
  // Wine keeps the read-only attribute in the permission bits, which every name shares.
  chmodSync(outside, 0o444);

  const { answer } = await uninstall(toWindows(dir));

  assert.deepEqual(answer, { ok: true, message: closingNote });
  assert.equal(readFileSync(outside, 'utf8'), 'precious');
  assert.equal(statSync(outside).mode & 0o222, 0, 'the file outside is still read-only');
  chmodSync(outside, 0o644);
});

// A throwaway prefix: hard links to the test prefix's files (what is deleted in
// it is deleted there only), with private copies of the registry.
function makeThrowawayPrefix(name) {
  const prefix = `${process.env.WINEPREFIX}-${name}`;
  rmSync(prefix, { recursive: true, force: true });
  execFileSync('cp', ['-al', process.env.WINEPREFIX, prefix]);
  for (const file of ['system.reg', 'user.reg', 'userdef.reg']) {
    rmSync(path.join(prefix, file));
    copyFileSync(path.join(process.env.WINEPREFIX, file), path.join(prefix, file));
  }
  return prefix;
}

function dropPrefix(prefix) {
  try {
    execFileSync('wineserver', ['-k'], { env: { ...process.env, WINEPREFIX: prefix }, stdio: 'ignore' });
  } catch { /* its server had already ended */ }
  rmSync(prefix, { recursive: true, force: true });
}

// Every file below the folder with its content, for telling that nothing changed.
function snapshot(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name))
    .sort()
    .map((file) => [file, readFileSync(file, 'latin1')]);
}

test('a folder that holds the profile is refused before any event, marker or not', async () => {
  const prefix = makeThrowawayPrefix('protected');
  try {
    const users = path.join(prefix, 'drive_c', 'users');
    const profile = path.join(users, path.basename(path.dirname(desktop)));
    writeFileSync(path.join(profile, 'Desktop', 'notes.txt'), 'mine');
    for (const folder of [users, path.join(profile, 'AppData')]) {
      // A stray marker: the folder looks like the product's own.
      writeFileSync(path.join(folder, '.corvel-install'), 'app=CorvelDemoBox\nversion=1.0.0\n');
      const before = snapshot(users);
      const installDir = `C:\\${path.relative(path.join(prefix, 'drive_c'), folder).split(path.sep).join('\\')}`;

      const { answer, events } = await uninstall(installDir, { env: { WINEPREFIX: prefix } });

      assert.deepEqual(answer, { ok: false, message: `For safety, the selected path cannot be a system or user data root: ${installDir}` });
      assert.deepEqual(events, []);
      assert.deepEqual(snapshot(users), before);
    }
  } finally {
    dropPrefix(prefix);
  }
});

// A prefix of its own whose powershell.exe records how it was started.
function makeRecordingPrefix() {
  const prefix = makeThrowawayPrefix('powershell');
  const tool = path.join(prefix, 'drive_c', 'windows', 'system32', 'WindowsPowerShell', 'v1.0', 'powershell.exe');
  rmSync(tool);
  copyFileSync(path.join(process.env.TESSALY_HELPER_DIR, 'record_launch.exe'), tool);
  return prefix;
}

test('the final cleanup script is started by the system powershell.exe in the temporary directory', async () => {
  const prefix = makeRecordingPrefix();
  const env = {
    WINEPREFIX: prefix,
    WINEDLLOVERRIDES: `${process.env.WINEDLLOVERRIDES};powershell.exe=n`,
    TESSALY_LAUNCH_RECORD: 'C:\\launches.jsonl',
  };
  const inPrefix = (windowsPath) => path.join(prefix, 'drive_c', ...windowsPath.slice(3).split('\\'));
  try {
    // A folder that does not exist is allowed, and gone from the start.
    const { answer, events } = await uninstall('C:\\uninstall-tests\\never-installed', { env });
    assert.deepEqual(answer, { ok: true, message: closingNote });
    assert.deepEqual(percents(events), [20, 42, 72, 86, 94, 100]);
    const record = inPrefix(env.TESSALY_LAUNCH_RECORD);
    for (let i = 0; i < 100 && !existsSync(record); i++) await sleep(100);  // the launch is not waited for
    const [launch, ...more] = readFileSync(record, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(more, []);
    const temp = launch.cwd.replace(/\\$/, '');
    assert.match(launch.args[4], /\\TessalyCleanup-\d+\.ps1$/);
    assert.deepEqual(launch.args, ['-NoProfile', '-ExecutionPolicy', 'Bypass', '-File', `${temp}\\${path.win32.basename(launch.args[4])}`]);
    // UTF-8 after a byte-order mark, as Windows PowerShell reads it.
    assert.match(readFileSync(inPrefix(launch.args[4]), 'utf8'), /^\uFEFF\$ErrorActionPreference = 'SilentlyContinue'\n\$parentPid = \d+\n\$deletePaths = @\(\n  'C:\\uninstall-tests\\never-installed'\n\)\n/);

    // An unwritable temporary directory ends the uninstall at the final cleanup.
    for (const name of ['TMP', 'TEMP']) {
      execFileSync('wine', [path.join(process.env.TESSALY_HELPER_DIR, 'registry_values.exe'), 'set', 'Environment', name, 'C:\\no-such-temp'],
        { env: { ...process.env, ...env }, stdio: 'ignore' });
    }
    const failed = await uninstall('C:\\uninstall-tests\\never-installed', { env });
    assert.match(failed.answer.message,
      /^Cannot write final cleanup script: C:\\no-such-temp\\TessalyCleanup-\d+\.ps1 \(.+ \(os error 3\)\)$/);
    assert.equal(failed.answer.ok, false);
    assert.deepEqual(percents(failed.events), [20, 42, 72, 86]);
  } finally {
    dropPrefix(prefix);
  }
});
