// Setup touches only its own installation: the product executable, run without
// its page, ends only the processes that run from the folder it installs into or
// removes, leaves the registration of another folder alone, never moves the one
// uninstall entry away from an installed folder, and waits its turn behind the
// one-setup claim of the user.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';

import { spawnOwned } from '../e2e/owned_processes.js';

const setupExe = process.env.TESSALY_SETUP_EXE;
const helperDir = process.env.TESSALY_HELPER_DIR;
const uninstallSubkey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox';
const runSubkey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Run';
const uninstaller = '\u5378\u8f7d Tessaly.exe';

// The shared prefix, and the one with Wine's null display driver, where windows work.
const shared = { ...process.env };
const display = { ...process.env, WINEPREFIX: process.env.TESSALY_DISPLAY_WINEPREFIX };

const unixPath = (windowsPath, env = shared) =>
  join(env.WINEPREFIX, 'drive_c', ...windowsPath.replace(/^C:\\/i, '').split('\\').filter(Boolean));
const registry = (env, ...args) =>
  execFileSync('wine', [join(helperDir, 'registry_values.exe'), ...args], { env }).toString();
const values = (env, subkey) => JSON.parse(registry(env, 'query', subkey));

function profile(env) {
  const users = readdirSync(join(env.WINEPREFIX, 'drive_c', 'users')).filter((name) => name !== 'Public');
  assert.equal(users.length, 1);
  return `C:\\users\\${users[0]}`;
}

// Starts a Windows program; `exit` settles with its code and signal once it has ended.
function start(program, args, env) {
  const child = spawnOwned('wine', [program, ...args], { env, stdio: ['ignore', 'ignore', 'ignore'] });
  child.ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

const running = (child) => child.exitCode === null && child.signalCode === null;

// Runs a Windows program to its end and answers its whole exit code, which Wine
// would cut to its low 8 bits (none of the arguments holds a quote or ends in a
// backslash, so quoting each one whole is enough).
async function run(program, args, env) {
  const commandLine = [program, ...args].map((arg) => `"${arg}"`).join(' ');
  const child = spawnOwned('wine', [join(helperDir, 'run_command_line.exe'), commandLine],
    { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let output = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (text) => { output += text; });
  await new Promise((resolve) => child.on('exit', resolve));
  return JSON.parse(output).exitCode;
}

const runSetup = (args, env = shared) => run(`Z:${setupExe.replaceAll('/', '\\')}`, args, env);

async function until(check, what, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const quietly = ['--no-desktop-shortcut', '--no-start-menu-shortcut'];

test('only the processes that run from the install folder are ended: asked to close first, ended after the bound', async () => {
  const env = display;
  const box = 'C:\\owned\\Box';
  const other = 'C:\\owned\\Other';
  registry(env, 'delete', uninstallSubkey);
  rmSync(unixPath('C:\\owned', env), { recursive: true, force: true });
  assert.equal(await runSetup(['--silent', '--install-dir', box, ...quietly], env), 0);
  mkdirSync(unixPath(other, env), { recursive: true });

  // The product's name, in the folder and outside it.
  const idleCopy = (folder) => {
    copyFileSync(join(helperDir, 'idle_product.exe'), unixPath(`${folder}\\Tessaly.exe`, env));
    return start(`${folder}\\Tessaly.exe`, [], env);
  };
  // Games with a window, under names of earlier builds: one closes when asked, one never does.
  const windowed = (name, report, extra) => {
    copyFileSync(join(helperDir, 'windowed_product.exe'), unixPath(`${box}\\${name}`, env));
    return start(`${box}\\${name}`, [`C:\\owned\\${report}`, ...extra], env);
  };
  const reportOf = (name) => {
    const file = unixPath(`C:\\owned\\${name}`, env);
    return existsSync(file) ? readFileSync(file, 'utf8') : '';
  };
  const inside = idleCopy(box);
  const outside = idleCopy(other);
  const closes = windowed('CorvelGameBox.exe', 'closes.txt', []);
  const stuck = windowed('Corvel Game Box.exe', 'stuck.txt', ['--ignore-close']);
  await until(() => reportOf('closes.txt') === 'running' && reportOf('stuck.txt') === 'running', 'the windows');
  await new Promise((resolve) => setTimeout(resolve, 1000));  // the idle copies are running too
  assert.ok([inside, outside, closes, stuck].every(running));

  assert.equal(await runSetup(['--silent', '--install-dir', box, ...quietly], env), 0);
  assert.equal(running(inside), false, 'the copy inside the folder is ended');
  assert.equal(running(outside), true, 'the copy of the same name elsewhere still runs');
  assert.equal(reportOf('closes.txt'), 'asked');
  assert.deepEqual(await closes.ended, { code: 0, signal: null }, 'closed by its own hand, not terminated');
  assert.equal(reportOf('stuck.txt'), 'asked', 'asked before it was ended');
  assert.notDeepEqual(await stuck.ended, { code: 0, signal: null });

  // The uninstall goes by the folder the same way.
  const insideAgain = idleCopy(box);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(await run(`${box}\\${uninstaller}`, ['--uninstall', '--silent', '--install-dir', box], env), 0);
  assert.equal(running(insideAgain), false, 'the copy inside the folder is ended by the uninstall');
  assert.equal(running(outside), true, 'the copy elsewhere still runs after the uninstall');

  registry(env, 'delete', uninstallSubkey);
  rmSync(unixPath('C:\\owned', env), { recursive: true, force: true });
});

// The registration of the installed folder as the tests compare it.
function registration(links) {
  return {
    entry: values(shared, uninstallSubkey),
    run: values(shared, runSubkey)?.Tessaly ?? null,
    shortcuts: links.map((link) => existsSync(unixPath(link))),
  };
}

function lastLogLines(log) {
  return readFileSync(unixPath(log), 'utf8').split('\r\n').filter(Boolean).slice(-2).map((line) => line.slice(24));
}

test('the registration of an installed folder stays with it', async (t) => {
  const registered = 'C:\\owned\\Box4';
  const links = [
    `${profile(shared)}\\Desktop\\Tessaly.lnk`,
    `${profile(shared)}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tessaly.lnk`,
  ];
  const reset = () => {
    registry(shared, 'delete', uninstallSubkey);
    registry(shared, 'delete', runSubkey, 'Tessaly');
    for (const link of links) rmSync(unixPath(link), { force: true });
    rmSync(unixPath('C:\\owned'), { recursive: true, force: true });
  };
  reset();
  assert.equal(await runSetup(['--silent', '--install-dir', registered]), 0);
  registry(shared, 'set', runSubkey, 'Tessaly', `"${registered}\\Tessaly.exe"`);
  const before = registration(links);
  assert.equal(before.entry.InstallLocation, registered);
  assert.deepEqual([before.run, before.shortcuts], [`"${registered}\\Tessaly.exe"`, [true, true]]);

  await t.test('an uninstall of another folder removes that folder and leaves the registration alone', async () => {
    const cases = [
      { name: 'an unregistered folder holding a marker', dir: 'C:\\owned\\Box3', marker: true },
      { name: 'a folder that does not exist', dir: 'C:\\owned\\Missing', marker: false },
    ];
    for (const c of cases) {
      if (c.marker) {
        mkdirSync(unixPath(c.dir), { recursive: true });
        writeFileSync(join(unixPath(c.dir), '.corvel-install'), 'app=CorvelDemoBox\nversion=1.0.0\n');
      }
      assert.equal(await runSetup(['--uninstall', '--silent', '--install-dir', c.dir]), 0, c.name);
      assert.equal(existsSync(unixPath(c.dir)), false, c.name);
      assert.deepEqual(registration(links), before, c.name);
    }
  });

  await t.test('an install into another folder is refused with 1603 naming the installed one', async () => {
    const cases = [
      { name: 'a second folder', dir: 'C:\\owned\\Box5' },
      { name: 'a folder with a Chinese name', dir: 'C:\\owned\\\u6e38\u620f \u76d2\u5b50' },
      { name: 'a folder whose name only starts like the installed one', dir: `${registered} 2` },
    ];
    for (const c of cases) {
      const log = 'C:\\owned\\refused.log';
      assert.equal(await runSetup(['--silent', '--install-dir', c.dir, '--log', log]), 1603, c.name);
      assert.deepEqual(lastLogLines(log), [
        `Result: failed: Tessaly is already installed in ${registered}: uninstall it there first, or install into that folder`,
        'Exit code: 1603',
      ], c.name);
      assert.equal(existsSync(unixPath(c.dir)), false, c.name);
      assert.deepEqual(registration(links), before, c.name);
    }
    // The installed folder itself takes the install, as an upgrade.
    assert.equal(await runSetup(['--silent', '--install-dir', registered.toLowerCase()]), 0);
  });

  await t.test('an entry whose folder no longer holds the product is replaced', async () => {
    rmSync(unixPath(registered), { recursive: true, force: true });
    const moved = 'C:\\owned\\Box5';
    assert.equal(await runSetup(['--silent', '--install-dir', moved, ...quietly]), 0);
    assert.equal(values(shared, uninstallSubkey).InstallLocation, moved);
  });
  reset();
});

test('anything at the path of the user\'s setup claim that is not a free lock counts as held: 1618, nothing written', async () => {
  const dir = 'C:\\owned\\Claimed';
  const lock = `${profile(shared)}\\AppData\\Local\\com.ludeva.desktop.installer.setup-lock`;
  registry(shared, 'delete', uninstallSubkey);
  rmSync(unixPath('C:\\owned'), { recursive: true, force: true });
  // A folder where the lock file belongs: the claim cannot be made.
  mkdirSync(unixPath(lock), { recursive: true });
  try {
    assert.equal(await runSetup(['--silent', '--install-dir', dir]), 1618);
    assert.equal(existsSync(unixPath(dir)), false);
    assert.equal(values(shared, uninstallSubkey), null);
  } finally {
    rmSync(unixPath(lock), { recursive: true, force: true });
  }
  // A lock file left behind by a setup that was killed is free again.
  writeFileSync(unixPath(lock), '');
  assert.equal(await runSetup(['--silent', '--install-dir', dir, ...quietly]), 0);
  assert.equal(existsSync(unixPath(lock)), false, 'the claim goes with the setup that held it');
  registry(shared, 'delete', uninstallSubkey);
  rmSync(unixPath('C:\\owned'), { recursive: true, force: true });
});
