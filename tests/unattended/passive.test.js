// --passive with Wine's null display driver (windows work, nothing is drawn): the
// small progress window of the product executable, still without WebView2.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { spawnOwned } from '../e2e/owned_processes.js';

const prefix = process.env.TESSALY_DISPLAY_WINEPREFIX;
const setupExe = process.env.TESSALY_SETUP_EXE;
const helperDir = process.env.TESSALY_HELPER_DIR;
const uninstallSubkey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox';
const env = { ...process.env, WINEPREFIX: prefix };
const unixPath = (windowsPath) => join(prefix, 'drive_c', ...windowsPath.replace(/^C:\\/i, '').split('\\'));

function run(program, args, runEnv = env, onOutput = () => {}) {
  const child = spawnOwned('wine', [program, ...args], { env: runEnv, stdio: ['ignore', 'pipe', 'ignore'] });
  let output = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (text) => { output += text; onOutput(output); });
  return new Promise((resolve) => child.on('exit', (code) => resolve({ code, output })));
}

// Starts the window watcher and waits until it is looking: its own Wine process
// can take seconds to start in a fresh prefix, long enough to miss the window.
// Its `done` is the watcher's end: its exit code and the lines it printed after "watching".
async function watchProgressWindow(runEnv = env) {
  let looking;
  const ready = new Promise((resolve) => { looking = resolve; });
  const ended = run(join(helperDir, 'watch_window.exe'), ['TessalyProgressWindow'], runEnv,
    (output) => { if (/^watching\r?\n/.test(output)) looking(); });
  await Promise.race([ready, ended]);
  return { done: ended.then(({ code, output }) => ({ code, output, lines: output.trim().split(/\r?\n/).slice(1) })) };
}

// The product installs in a fraction of a second: the window would come and go
// between two looks of the watcher. A copy of the installer that carries many
// files and a large one keeps it on the screen for a while.
let slowSetup;
function slowSetupExe() {
  if (slowSetup) return slowSetup;
  const work = mkdtempSync('/tmp/tessaly-passive-');
  const entries = [['Tessaly.exe', 'MZ stand-in'], ['desktop-shortcut.ico', 'icon'],
    ['big.bin', { random: 64 << 20, seed: 1 }],
    ...Array.from({ length: 1500 }, (_, i) => [`data\\file-${i}.txt`, `file ${i}`])];
  const archive = join(work, 'payload.zip');
  const writer = join(dirname(fileURLToPath(import.meta.url)), '..', 'e2e', 'write_payload.py');
  execFileSync('python3', [writer, archive, JSON.stringify({ entries, badCrc: null })]);
  slowSetup = join(work, 'Tessaly-Setup.exe');
  copyFileSync(setupExe, slowSetup);
  execFileSync('wine', [join(helperDir, 'replace_payload.exe'), slowSetup, archive], { env, stdio: 'ignore' });
  return slowSetup;
}

test('--passive shows a window with the title and no buttons while it installs and uninstalls, and closes it by itself', async () => {
  const dir = 'C:\\passive\\Box';
  const log = 'C:\\passive.log';
  const uninstallLog = 'C:\\passive-uninstall.log';
  execFileSync('wine', [join(helperDir, 'registry_values.exe'), 'delete', uninstallSubkey], { env, stdio: 'ignore' });
  rmSync(unixPath('C:\\passive'), { recursive: true, force: true });
  for (const file of [log, uninstallLog]) rmSync(unixPath(file), { force: true });
  const shortcuts = () => ['Desktop', 'AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs'].flatMap((folder) => {
    const users = readdirSync(join(prefix, 'drive_c', 'users')).filter((name) => name !== 'Public');
    return users.map((user) => unixPath(`C:\\users\\${user}\\${folder}\\Tessaly.lnk`)).filter(existsSync);
  });
  for (const link of shortcuts()) rmSync(link);

  const slow = slowSetupExe();
  const watcher = await watchProgressWindow();
  const setup = await run(slow,
    ['--passive', '--install-dir', dir, '--no-desktop-shortcut', '--no-start-menu-shortcut', '--log', log]);
  const watched = await watcher.done;
  assert.equal(setup.code, 0);
  assert.equal(watched.code, 0, watched.output);
  const [shown, closed] = watched.lines;
  // 440 x 136 at the default 96 DPI of this display.
  assert.deepEqual(JSON.parse(shown), {
    title: 'Tessaly\u5b89\u88c5\u5668', clientWidth: 440, clientHeight: 136,
    systemMenu: false, minimizeBox: false, maximizeBox: false, visible: true,
  });
  assert.equal(closed, 'closed');
  assert.ok(existsSync(join(unixPath(dir), 'Tessaly.exe')));
  assert.deepEqual(shortcuts(), [], 'no shortcut was asked for');
  const lines = readFileSync(unixPath(log), 'utf8').split('\r\n').filter(Boolean).map((line) => line.slice(24));
  assert.match(lines[0], /^Start: Tessaly 1\.0\.0 setup, mode install, passive, arguments: --passive /);
  assert.deepEqual(lines.slice(-2), [`Result: success: Tessaly 1.0.0 installed in ${dir}`, 'Exit code: 0']);


  // The installed uninstaller, passive too, keeps its window to itself as well.
  const watchUninstall = await watchProgressWindow();
  const removed = await run(join(unixPath(dir), '\u5378\u8f7d Tessaly.exe'),
    ['--uninstall', '--passive', '--install-dir', dir, '--log', uninstallLog]);
  assert.equal(removed.code, 0);
  assert.equal((await watchUninstall.done).lines.at(-1), 'closed');
  const uninstallLines = readFileSync(unixPath(uninstallLog), 'utf8').split('\r\n').filter(Boolean).map((l) => l.slice(24));
  const gone = !existsSync(unixPath(dir)) || readdirSync(unixPath(dir)).length === 0;
  assert.deepEqual(uninstallLines, [
    `Start: Tessaly 1.0.0 setup, mode uninstall, passive, arguments: --uninstall --passive --install-dir ${dir} --log ${uninstallLog}`,
    'Stage: Removing shortcuts (20%)',
    'Stage: Removing registry (42%)',
    'Stage: Removing install directory (72%)',
    'Stage: Scheduling final cleanup (86%)',
    ...(gone ? ['Stage: Verifying cleanup (94%)'] : []),
    'Stage: Done (100%)',
    `Result: success: Tessaly uninstalled from ${dir}`,
    'Exit code: 0',
  ]);

  execFileSync('wine', [join(helperDir, 'registry_values.exe'), 'delete', uninstallSubkey], { env, stdio: 'ignore' });
  rmSync(unixPath('C:\\passive'), { recursive: true, force: true });
  for (const file of [log, uninstallLog]) rmSync(unixPath(file), { force: true });
});

test('at 150 % scale the window is half as large again', async () => {
  // A throwaway copy of the prefix whose display reports 144 DPI.
  const throwaway = mkdtempSync('/tmp/tessaly-scaled-');
  const scaled = { ...process.env, WINEPREFIX: throwaway };
  try {
    execFileSync('cp', ['-al', `${prefix}/.`, throwaway]);
    for (const name of ['system.reg', 'user.reg', 'userdef.reg']) {
      rmSync(join(throwaway, name));
      copyFileSync(join(prefix, name), join(throwaway, name));
    }
    execFileSync('wine', ['reg', 'add', 'HKCU\\Control Panel\\Desktop', '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', '144', '/f'],
      { env: scaled, stdio: 'ignore' });
    const slow = slowSetupExe();
    const watcher = await watchProgressWindow(scaled);
    const setup = await run(slow, ['--passive', '--install-dir', 'C:\\scaled\\Box', '--no-desktop-shortcut',
      '--no-start-menu-shortcut', '--log', 'C:\\scaled.log'], scaled);
    const watched = await watcher.done;
    const log = join(throwaway, 'drive_c', 'scaled.log');
    assert.equal(setup.code, 0, existsSync(log) ? readFileSync(log, 'utf8') : 'no log');
    assert.equal(watched.code, 0, watched.output);
    const shown = JSON.parse(watched.lines[0]);
    assert.deepEqual([shown.clientWidth, shown.clientHeight], [660, 204]);
  } finally {
    try {
      execFileSync('wineserver', ['-k'], { env: scaled });
    } catch { /* its server had already ended */ }
    rmSync(throwaway, { recursive: true, force: true });
  }
});
