// An install over an earlier installation through the stdio shell under Wine:
// an upgrade that fails or is cut short, during the extraction or during the
// swap, leaves the earlier version whole, and a later complete upgrade gives
// the new version without the earlier files it no longer carries, which the
// install record names; a player's files stay.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  closeSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, statSync,
  writeFileSync, writeSync,
} from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { crc32 } from 'node:zlib';

import { UNINSTALLER as uninstaller } from './installed_product.js';
import { spawnOwned } from './owned_processes.js';
import { onSmallDrive } from './small_drive.js';
import { CANCELLED, StdioHost, stdioExe, stdioUninstallerExe } from './stdio_host.js';

const prefix = process.env.WINEPREFIX;
const here = dirname(fileURLToPath(import.meta.url));
const uninstallSubkey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox';
const workFolders = ['.corvel-staging', '.corvel-backup', '.corvel-obsolete'];
const record = '.corvel-files';

const unixPath = (windowsPath) => {
  const drive = windowsPath[0].toLowerCase();
  const rest = windowsPath.slice(3).split('\\');
  return drive === 'c' ? join(prefix, 'drive_c', ...rest) : join(prefix, 'dosdevices', `${drive}:`, ...rest);
};

const options = (installDir) => ({
  installDir, createDesktopShortcut: false, createStartMenuShortcut: false, runAfterInstall: false,
});

// A: the earlier version. B changes two files (one of them the large entry, last
// in the archive), adds one and drops one.
const productA = [
  ['Tessaly.exe', 'MZ version A'],
  ['desktop-shortcut.ico', 'icon'],
  ['data\\changed.txt', 'A: first words'],
  ['data\\only-in-a.txt', 'A alone'],
  ['big.bin', { random: 3 << 20, seed: 1 }],
];
const productB = [
  ['Tessaly.exe', 'MZ version B'],
  ['desktop-shortcut.ico', 'icon'],
  ['data\\changed.txt', 'B: other words'],
  ['added\\new.txt', 'B alone'],
  ['big.bin', { random: 4 << 20, seed: 2 }],
];

// A copy of the stdio installer that carries another payload, built by the test.
function installerCarrying(entries, badCrc = null, base = stdioExe) {
  const work = mkdtempSync('/tmp/tessaly-upgrade-');
  const archive = join(work, 'payload.zip');
  execFileSync('python3', [join(here, 'write_payload.py'), archive, JSON.stringify({ entries, badCrc })]);
  const exe = join(work, 'tessaly-setup-stdio.exe');
  copyFileSync(base, exe);
  execFileSync('wine', [join(process.env.TESSALY_HELPER_DIR, 'replace_payload.exe'), exe, archive], { stdio: 'ignore' });
  return { exe, remove: () => rmSync(work, { recursive: true, force: true }) };
}

const installers = {};
const installerOf = (name, entries, badCrc, base) => (installers[name] ??= installerCarrying(entries, badCrc, base));

const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Every file below the folder by its Windows-relative name, with its bytes' hash.
function snapshot(root, parts = []) {
  const files = {};
  for (const entry of readdirSync(join(root, ...parts), { withFileTypes: true })) {
    const path = [...parts, entry.name];
    if (entry.isDirectory()) Object.assign(files, snapshot(root, path));
    else files[path.join('\\')] = sha(readFileSync(join(root, ...path)));
  }
  return files;
}

function withoutWorkFolders(files) {
  return Object.fromEntries(Object.entries(files).filter(([name]) => !workFolders.some((f) => name.startsWith(`${f}\\`))));
}

const bytesOf = (value) => (typeof value === 'string' ? Buffer.from(value) : randomBytes(value));

// What a complete install of B over A gives, its record aside: B's files, the
// marker, the uninstaller that every installer carries, and whatever else was
// there (the player's files); A's files that B does not carry are gone.
function upgraded(before, product = productB, earlier = productA) {
  const files = { ...before, [uninstaller]: sha(readFileSync(stdioUninstallerExe)) };
  delete files[record];
  for (const [name] of earlier) delete files[name];
  for (const [name, value] of product) files[name] = sha(bytesOf(value));
  return files;
}

function withoutRecord(files) {
  const { [record]: _, ...rest } = files;
  return rest;
}

// The record's files (name, size, CRC-32) are the product's, and each
// last-write time is the one the file has.
function assertRecordOf(dir, product, what) {
  const lines = readFileSync(join(unixPath(dir), record), 'utf8').split('\n').filter(Boolean);
  assert.deepEqual(lines.slice(0, 3), ['format=1', 'app=CorvelDemoBox', 'version=1.0.0'], what);
  const recorded = lines.slice(3).map((line) => line.split('\t')).sort((a, b) => a[4].localeCompare(b[4]));
  const expected = product.map(([name, value]) => {
    const bytes = bytesOf(value);
    return [name, String(bytes.length), crc32(bytes).toString(16).padStart(8, '0')];
  }).sort((a, b) => a[0].localeCompare(b[0]));
  assert.deepEqual(recorded.map(([, size, crc, , name]) => [name, size, crc]), expected, what);
  for (const [, , , time, name] of recorded) {
    const { mtimeNs } = statSync(join(unixPath(dir), ...name.split('\\')), { bigint: true });
    // FILETIME ticks are 100 ns since 1601; the record shows them as UTC with seven decimals.
    const [whole, fraction] = time.slice(0, -1).split('.');
    const ticks = BigInt(Date.parse(`${whole}Z`) / 1000 + 11644473600) * 10000000n + BigInt(fraction);
    assert.equal(ticks, mtimeNs / 100n + 116444736000000000n, `${what}: ${name}'s time`);
  }
}

function randomBytes({ random, seed }) {
  return execFileSync('python3', ['-c', 'import random,sys; sys.stdout.buffer.write(random.Random(int(sys.argv[1])).randbytes(int(sys.argv[2])))',
    String(seed), String(random)], { maxBuffer: 64 << 20 });
}

async function install(installer, dir, env = {}) {
  const host = new StdioHost([], env, installer.exe);
  const answer = await host.invoke('installer_install', { options: options(dir) }, 120000);
  assert.equal(await host.close(), answer.value?.ok ? 0 : CANCELLED);
  return answer.value;
}

async function installA(dir) {
  rmSync(unixPath(dir), { recursive: true, force: true });
  assert.deepEqual(await install(installerOf('A', productA), dir), { ok: true, installDir: dir });
  return snapshot(unixPath(dir));
}

// Starts an install and, at its first event with this text, calls `act` with the installer's process.
async function interruptedInstall(installer, dir, act, text = 'Extracting files') {
  const host = new StdioHost([], {}, installer.exe);
  let acted = false;
  host.onLine((line) => {
    const message = JSON.parse(line);
    if (!acted && message.kind === 'event' && message.payload.text === text) {
      acted = true;
      act(host.child);
    }
  });
  const answer = host.invoke('installer_install', { options: options(dir) }, 120000).catch(() => null);
  return { host, answer, acted: () => acted };
}

function cleanUp(dir) {
  rmSync(unixPath(dir), { recursive: true, force: true });
  execFileSync('wine', [join(process.env.TESSALY_HELPER_DIR, 'registry_values.exe'), 'delete', uninstallSubkey], { stdio: 'ignore' });
}

test('an upgrade that fails during the extraction leaves the earlier version byte for byte; B then installs over it', async () => {
  const dir = 'C:\\e2e\\upgrade-extraction';
  const bInstaller = installerOf('B', productB);
  const cases = [
    ['killed', async () => {
      const run = await interruptedInstall(bInstaller, dir, (child) => child.kill('SIGKILL'));
      await run.host.exited;
      for (const stream of [run.host.child.stdin, run.host.child.stdout, run.host.child.stderr]) stream.destroy();
      assert.equal(run.acted(), true, 'killed during the extraction');
      return null;
    }],
    ['a wrong checksum', async () => install(installerOf('B-bad-crc', productB, 'big.bin'), dir)],
  ];
  for (const [name, upgrade] of cases) {
    const before = await installA(dir);
    const answer = await upgrade();
    if (answer) {
      assert.equal(answer.ok, false, name);
      assert.match(answer.message, /^Cannot extract file: C:\\e2e\\upgrade-extraction\\big\.bin \(/, name);
      assert.deepEqual(snapshot(unixPath(dir)), before, `${name}: the folder is A's`);
    } else {
      // A killed run leaves its staging folder, which the next install removes.
      assert.deepEqual(withoutWorkFolders(snapshot(unixPath(dir))), before, `${name}: the folder is A's`);
    }
    assert.deepEqual(await install(bInstaller, dir), { ok: true, installDir: dir }, name);
    assert.deepEqual(withoutRecord(snapshot(unixPath(dir))), upgraded(before), `${name}: B over A`);
    assertRecordOf(dir, productB, name);
  }
  cleanUp(dir);
});

// A tmpfs drive T: that the test fills while B extracts: the disk check passes, the writes do not.
// Writes to the file until the drive it is on has no room left.
function fillDrive(file) {
  const chunk = Buffer.alloc(1 << 20);
  const fd = openSync(file, 'w');
  try {
    for (;;) writeSync(fd, chunk);
  } catch (error) {
    if (error.code !== 'ENOSPC') throw error;
  } finally {
    closeSync(fd);
  }
}

test('an upgrade that fills the disk leaves the earlier version byte for byte', async (t) => {
  const dir = 'T:\\Box';
  await onSmallDrive(t, prefix, 64 << 10, async (mount) => {
    const filler = join(mount, 'filler');
    try {
      const before = await installA(dir);
      // A large entry that takes longer to write than the test takes to fill the drive.
      const productBLarge = productB.map(([name, value]) => [name, name === 'big.bin' ? { random: 12 << 20, seed: 3 } : value]);
      const bInstaller = installerOf('B-large', productBLarge);
      // Stopped as the extraction begins, the installer meets a full drive when it goes on.
      const run = await interruptedInstall(bInstaller, dir, (child) => {
        child.kill('SIGSTOP');
        fillDrive(filler);
        child.kill('SIGCONT');
      }, 'Reading embedded payload');
      const answer = await run.answer;
      assert.equal(await run.host.close(), CANCELLED, 'the install failed');
      assert.equal(run.acted(), true);
      assert.equal(answer.value.ok, false);
      assert.match(answer.value.message, /^Cannot (extract file|write file|create directory): T:\\Box\\/);
      assert.deepEqual(snapshot(unixPath(dir)), before, 'the folder is A\'s');

      rmSync(filler);
      assert.deepEqual(await install(bInstaller, dir), { ok: true, installDir: dir });
      assert.deepEqual(withoutRecord(snapshot(unixPath(dir))), upgraded(before, productBLarge));
    } finally {
      cleanUp(dir);
    }
  });
});

test('a swap whose move fails puts every file back and names the file', async () => {
  const dir = 'C:\\e2e\\upgrade-held';
  const before = await installA(dir);
  const held = `${dir}\\data\\changed.txt`;
  const holder = spawnOwned('wine', [join(process.env.TESSALY_HELPER_DIR, 'hold_file.exe'), held], { stdio: ['pipe', 'pipe', 'ignore'] });
  await new Promise((resolve) => holder.stdout.once('data', resolve));
  try {
    const answer = await install(installerOf('B', productB), dir);
    assert.equal(answer.ok, false);
    assert.match(answer.message, new RegExp(`^Cannot replace existing file: ${held.replaceAll('\\', '\\\\')} \\(.+\\)$`));
  } finally {
    holder.stdin.end();
    await new Promise((resolve) => holder.on('exit', resolve));
  }
  assert.deepEqual(snapshot(unixPath(dir)), before, 'the folder is A\'s');
  cleanUp(dir);
});

test('a swap killed after n moves is put back by the next run before anything else', async () => {
  const dir = 'C:\\e2e\\upgrade-swap-killed';
  const bInstaller = installerOf('B', productB);
  // The tests' own build of the installer, which ends after the n-th move of a swap.
  const bStopping = installerOf('B-stopping', productB, null, process.env.TESSALY_STDIO_FAULTS_EXE);
  // A failing B shows the restore alone: it puts A back, then stops at its checksum.
  const spoiled = installerOf('B-bad-crc', productB, 'big.bin');
  // 1: killed between moving an earlier file aside and putting the new one in; 4: two files swapped.
  for (const moves of [1, 4]) {
    const before = await installA(dir);
    const host = new StdioHost([], { TESSALY_TEST_STOP_AFTER_MOVES: String(moves) }, bStopping.exe);
    host.send({ kind: 'invoke', id: 1, cmd: 'installer_install', args: { options: options(dir) } });
    assert.equal(await host.exited, 3, `${moves}: stopped by the hook`);
    for (const stream of [host.child.stdin, host.child.stdout, host.child.stderr]) stream.destroy();
    assert.equal(existsSync(join(unixPath(dir), '.corvel-backup')), true, `${moves}: a swap was under way`);
    assert.notDeepEqual(withoutWorkFolders(snapshot(unixPath(dir))), before, `${moves}: the swap had begun`);

    const failed = await install(spoiled, dir);
    assert.match(failed.message, /^Cannot extract file: /, `${moves}`);
    const restored = snapshot(unixPath(dir));
    // Files only B has stay where the cut-short swap put them; every file of A is back.
    for (const name of Object.keys(restored)) if (!(name in before)) assert.equal(name, 'added\\new.txt', `${moves}`);
    for (const [name, hash] of Object.entries(before)) assert.equal(restored[name], hash, `${moves}: ${name}`);

    assert.deepEqual(await install(bInstaller, dir), { ok: true, installDir: dir }, `${moves}`);
    assert.deepEqual(withoutRecord(snapshot(unixPath(dir))), upgraded(before), `${moves}: B over A`);
    assertRecordOf(dir, productB, `${moves}`);
  }
  cleanUp(dir);
});

// A folder outside the install folder, with files, and a link to it (a Unix
// link, which Windows code under Wine sees as a junction) at a name inside.
function linkToOutside(dir, name) {
  const outside = `${unixPath(dir)}-outside`;
  rmSync(outside, { recursive: true, force: true });
  execFileSync('mkdir', ['-p', join(outside, 'sub')]);
  execFileSync('sh', ['-c', 'printf theirs > "$1/Tessaly.exe"; printf deep > "$1/sub/keep.txt"', 'sh', outside]);
  execFileSync('ln', ['-s', `../${dir.split('\\').pop()}-outside`, join(unixPath(dir), name)]);
  return { outside, remove: () => { rmSync(join(unixPath(dir), name), { force: true }); rmSync(outside, { recursive: true, force: true }); } };
}

test('a link at a working folder\'s name is never entered: the folder it leads to stays byte for byte, and the install goes on', async () => {
  const dir = 'C:\\e2e\\upgrade-links';
  const bInstaller = installerOf('B', productB);
  for (const name of workFolders) {
    await installA(dir);
    const link = linkToOutside(dir, name);
    try {
      const before = snapshot(link.outside);
      assert.deepEqual(await install(bInstaller, dir), { ok: true, installDir: dir }, name);
      assert.deepEqual(snapshot(link.outside), before, `${name}: after the install`);
      const uninstalling = new StdioHost([], {}, stdioUninstallerExe);
      await uninstalling.invoke('installer_uninstall', { options: { installDir: dir, cleanLocalData: false } }, 60000);
      assert.equal(await uninstalling.close(), 0);
      assert.deepEqual(snapshot(link.outside), before, `${name}: after the uninstall`);
    } finally {
      link.remove();
    }
  }
  cleanUp(dir);
});

test('a player\'s file in a leftover working folder is back in its place or in the kept-files folder, and the run says so', async () => {
  const dir = 'C:\\e2e\\upgrade-strays';
  const kept = '升级时保留的文件';
  const cases = [
    // [leftover folder, the player's file, whether its place is taken, where it is after the install]
    ['.corvel-obsolete', 'data\\my-save.sav', false, 'data\\my-save.sav'],
    ['.corvel-backup', 'notes.txt', false, 'notes.txt'],
    // A's file that B does not carry holds the place (and B's upgrade drops it afterwards).
    ['.corvel-obsolete', 'data\\only-in-a.txt', true, `${kept}\\data\\only-in-a.txt`],
  ];
  for (const [folder, file, taken, after] of cases) {
    const name = `${folder}\\${file}`;
    await installA(dir);
    const leftover = join(unixPath(dir), folder, ...file.split('\\'));
    execFileSync('mkdir', ['-p', dirname(leftover)]);
    execFileSync('sh', ['-c', 'printf "the player\'s" > "$1"', 'sh', leftover]);
    const host = new StdioHost([], {}, installerOf('B', productB).exe);
    const answer = await host.invoke('installer_install', { options: options(dir) }, 120000);
    assert.equal(await host.close(), 0);
    assert.deepEqual(answer.value, { ok: true, installDir: dir }, name);
    const files = snapshot(unixPath(dir));
    assert.equal(files[after], sha(Buffer.from('the player\'s')), `${name}: at ${after}`);
    if (taken) assert.equal(files[file], undefined, `${name}: A's file in its place is dropped, not the player's`);
    const said = host.lines.map((l) => JSON.parse(l)).filter((m) => m.kind === 'event').map((m) => m.payload.text)
      .find((text) => text.startsWith('上次安装留下的文件已找回'));
    assert.ok(said, `${name}: the run says so`);
    assert.match(said, taken ? new RegExp(`已移到“C:\\\\e2e\\\\upgrade-strays\\\\${kept}”`) : /1 个已放回原处/, name);
  }
  cleanUp(dir);
});

test('a held file in a leftover working folder does not fail the next install, and a later one removes it', async () => {
  const dir = 'C:\\e2e\\upgrade-held-leftover';
  const before = await installA(dir);
  const leftover = `${dir}\\.corvel-obsolete\\Tessaly.exe`;
  execFileSync('mkdir', ['-p', join(unixPath(dir), '.corvel-obsolete')]);
  copyFileSync(join(unixPath(dir), 'Tessaly.exe'), unixPath(leftover));
  const holder = spawnOwned('wine', [join(process.env.TESSALY_HELPER_DIR, 'hold_file.exe'), leftover], { stdio: ['pipe', 'pipe', 'ignore'] });
  await new Promise((resolve) => holder.stdout.once('data', resolve));
  try {
    assert.deepEqual(await install(installerOf('B', productB), dir), { ok: true, installDir: dir });
  } finally {
    holder.stdin.end();
    await new Promise((resolve) => holder.on('exit', resolve));
  }
  assert.deepEqual(await install(installerOf('B', productB), dir), { ok: true, installDir: dir });
  assert.deepEqual(readdirSync(unixPath(dir)).filter((n) => n.startsWith('.corvel-') && !['.corvel-install', record].includes(n)), []);
  assert.deepEqual(withoutRecord(snapshot(unixPath(dir))), upgraded(before));
  cleanUp(dir);
});

test('a fresh install extracts in place with no working folder, and an upgrade without a record sends the same events', async () => {
  const dir = 'C:\\e2e\\upgrade-fresh';
  rmSync(unixPath(dir), { recursive: true, force: true });
  const eventsOf = async () => {
    const host = new StdioHost([], {}, installerOf('B', productB).exe);
    let sawStaging = false;
    host.onLine(() => { sawStaging ||= existsSync(join(unixPath(dir), '.corvel-staging')); });
    const answer = await host.invoke('installer_install', { options: options(dir) }, 120000);
    assert.deepEqual(answer.value, { ok: true, installDir: dir });
    assert.equal(await host.close(), 0);
    const events = host.lines.map((l) => JSON.parse(l)).filter((m) => m.kind === 'event').map((m) => m.payload);
    return { events, sawStaging };
  };
  const fresh = await eventsOf();
  assert.equal(fresh.sawStaging, false);
  // As an install made before records were kept: every file is written again.
  rmSync(join(unixPath(dir), record));
  const again = await eventsOf();
  assert.deepEqual(again.events, fresh.events);
  assert.deepEqual(readdirSync(unixPath(dir)).filter((n) => workFolders.includes(n)), []);
  cleanUp(dir);
});

// Holds the file open (so that moving it fails) while `act` runs.
async function whileHeld(file, act) {
  const holder = spawnOwned('wine', [join(process.env.TESSALY_HELPER_DIR, 'hold_file.exe'), file], { stdio: ['pipe', 'pipe', 'ignore'] });
  await new Promise((resolve) => holder.stdout.once('data', resolve));
  try {
    return await act();
  } finally {
    holder.stdin.end();
    await new Promise((resolve) => holder.on('exit', resolve));
  }
}

// Each case is an A and a B that differ in one way; every B also changes
// Tessaly.exe, which the failing run holds so that its swap fails late, after
// the dropped files have gone to the backup.
test('an upgrade with a record writes only what changed, drops what B no longer carries, keeps the player\'s files, and a failed one leaves A whole', async () => {
  const dir = 'C:\\e2e\\upgrade-record';
  const base = (version) => [['Tessaly.exe', `MZ version ${version}`], ['desktop-shortcut.ico', 'icon']];
  const cases = [
    // [what, A's other files, B's other files, the player's files, A's file that B carries unchanged]
    ['a file dropped', [['data\\gone.txt', 'A only'], ['data\\kept.txt', 'both']], [['data\\kept.txt', 'both']], [], null],
    ['a folder dropped', [['old\\a.txt', 'A'], ['old\\deep\\b.txt', 'B']], [], [], null],
    ['a file becomes a folder', [['data', 'a file']], [['data\\inside.txt', 'now a folder']], [], null],
    ['a folder becomes a file', [['data\\inside.txt', 'in a folder'], ['data\\deep\\more.txt', 'deeper']], [['data', 'now a file']], [], null],
    ['an unchanged file', [['same.bin', { random: 1 << 20, seed: 7 }]], [['same.bin', { random: 1 << 20, seed: 7 }]], [], 'same.bin'],
    // The player's file keeps the folder that B drops the files of.
    ['a player\'s file', [['old\\a.txt', 'A']], [], [['old\\mine.txt', 'the player\'s'], ['saves\\slot1.sav', 'saved']], null],
  ];
  for (const [what, onlyA, onlyB, players, unchanged] of cases) {
    const productA2 = [...base('A'), ...onlyA];
    const productB2 = [...base('B'), ...onlyB];
    rmSync(unixPath(dir), { recursive: true, force: true });
    assert.deepEqual(await install(installerCarrying(productA2), dir), { ok: true, installDir: dir }, what);
    for (const [name, text] of players) {
      const file = join(unixPath(dir), ...name.split('\\'));
      mkdirSync(dirname(file), { recursive: true });
      writeFileSync(file, text);
    }
    const before = snapshot(unixPath(dir));
    const stat = (name) => statSync(join(unixPath(dir), ...name.split('\\')), { bigint: true });
    const kept = unchanged && stat(unchanged);

    const bInstaller = installerCarrying(productB2);
    try {
      const failed = await whileHeld(`${dir}\\Tessaly.exe`, () => install(bInstaller, dir));
      assert.equal(failed.ok, false, what);
      assert.match(failed.message, /^Cannot replace existing file: C:\\e2e\\upgrade-record\\Tessaly\.exe \(/, what);
      assert.deepEqual(snapshot(unixPath(dir)), before, `${what}: a failed upgrade leaves A whole`);

      assert.deepEqual(await install(bInstaller, dir), { ok: true, installDir: dir }, what);
      assert.deepEqual(withoutRecord(snapshot(unixPath(dir))), upgraded(before, productB2, productA2), `${what}: B`);
      assertRecordOf(dir, productB2, what);
      assert.deepEqual(readdirSync(unixPath(dir)).filter((n) => workFolders.some((f) => n.startsWith(f))), [], what);
      if (unchanged) {
        const after = stat(unchanged);
        assert.equal(after.ino, kept.ino, `${what}: the same file`);
        assert.equal(after.mtimeNs, kept.mtimeNs, `${what}: not written`);
      }
    } finally {
      bInstaller.remove();
    }
  }
  assert.equal(existsSync(join(unixPath(dir), 'old')), true, 'the folder with the player\'s file stays');
  cleanUp(dir);
});

test('an install made before the record upgrades as it always did, and then has a record', async () => {
  const dir = 'C:\\e2e\\upgrade-old-install';
  const before = await installA(dir);
  // What an install of the previous version left: everything but the record.
  rmSync(join(unixPath(dir), record));
  const withoutIt = withoutRecord(before);
  assert.deepEqual(await install(installerOf('B', productB), dir), { ok: true, installDir: dir });
  // Nothing tells which of A's files were A's: they stay, as they did before records were kept.
  const expected = { ...withoutIt, [uninstaller]: sha(readFileSync(stdioUninstallerExe)) };
  for (const [name, value] of productB) expected[name] = sha(bytesOf(value));
  assert.deepEqual(withoutRecord(snapshot(unixPath(dir))), expected);
  assertRecordOf(dir, productB, 'after the upgrade');
  cleanUp(dir);
});

test('the page\'s install over the same product repairs: only the missing and changed files are written, the player\'s stay', async () => {
  const dir = 'C:\\e2e\\upgrade-repair';
  rmSync(unixPath(dir), { recursive: true, force: true });
  const bInstaller = installerOf('B', productB);
  assert.deepEqual(await install(bInstaller, dir), { ok: true, installDir: dir });
  const fileOf = (name) => join(unixPath(dir), ...name.split('\\'));
  const intact = snapshot(unixPath(dir));
  const stat = (name) => { const { ino, mtimeNs } = statSync(fileOf(name), { bigint: true }); return [ino, mtimeNs]; };
  const untouched = stat('big.bin');
  rmSync(fileOf('added\\new.txt'));
  // The same size and last-write time, other content: only reading it tells.
  const times = join(unixPath(dir), '..', 'upgrade-repair-times');
  writeFileSync(times, '');
  execFileSync('touch', ['-r', fileOf('data\\changed.txt'), times]);
  writeFileSync(fileOf('data\\changed.txt'), 'B: other wordz');
  execFileSync('touch', ['-r', times, fileOf('data\\changed.txt')]);
  rmSync(times);
  writeFileSync(fileOf('data\\mine.txt'), 'the player\'s');

  assert.deepEqual(await install(bInstaller, dir), { ok: true, installDir: dir });
  assert.deepEqual(withoutRecord(snapshot(unixPath(dir))), { ...withoutRecord(intact), 'data\\mine.txt': sha(Buffer.from('the player\'s')) });
  assert.deepEqual(stat('big.bin'), untouched, 'an intact file is not written');
  assertRecordOf(dir, productB, 'after the repair');
  cleanUp(dir);
});

test.after(() => { for (const installer of Object.values(installers)) installer.remove(); });
