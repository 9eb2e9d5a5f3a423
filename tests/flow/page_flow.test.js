// The installer as a whole: the page, unchanged, in Chromium, relayed to
// tessaly-setup-stdio.exe under Wine, clicked through as a person would. Each
// step leaves a screenshot. Any disagreement between page and back-end on a
// message (a renamed key, a missing event) shows up as a wrong screen here.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { UNINSTALLER, uninstallEntry } from '../e2e/installed_product.js';
import { stdioExe } from '../e2e/stdio_host.js';
import { Relay, launchBrowser } from './page_relay.js';
import { UNINSTALL_KEY, desktopShortcut, registryValues, startMenuShortcut, unixPath } from './prefix_view.js';

// A hang in Wine or the browser fails the test instead of stalling the run.
const LIMIT = { timeout: 120000 };
const SHOTS = process.env.TESSALY_FLOW_SCREENSHOTS;
const ROOT = 'C:\\flow-tests'; // every folder these tests pick lies here
// 1602, the cancel code, as a Unix parent of Wine sees it: its low eight bits.
const CANCELLED = 1602 & 0xff;

let browser;
// Each run starts from a prefix without an installation: an earlier run may have
// stopped halfway (its registered folder would become the proposed one).
before(async () => {
  spawnSync('wine', ['reg', 'delete', UNINSTALL_KEY, '/f'], { stdio: 'ignore', timeout: 60_000 });
  rmSync(desktopShortcut(), { force: true });
  rmSync(startMenuShortcut(), { force: true });
  rmSync(unixPath(ROOT), { recursive: true, force: true });
  mkdirSync(unixPath(ROOT), { recursive: true });
  mkdirSync(SHOTS, { recursive: true });
  browser = await launchBrowser();
}, LIMIT);

const windows = [];
after(async () => {
  for (const relay of windows) await relay.closeWindow();
  await browser?.close();
}, LIMIT);

/** Opens an installer window; dialogs are answered from `answers` and recorded. */
async function openWindow({ args = [], exe = stdioExe, answers = {} } = {}) {
  const shown = [];
  const dialogs = Object.fromEntries(Object.entries(answers).map(([name, answer]) =>
    [name, async (message) => { shown.push(message); return typeof answer === 'function' ? answer(message) : answer; }]));
  const minimised = [];
  const relay = await Relay.open({ browser, exe, args, dialogs, onWindow: (m) => minimised.push(m) });
  windows.push(relay);
  Object.assign(relay, { shown, minimised });
  return relay;
}

const shot = (relay, name) => relay.page.screenshot({ path: join(SHOTS, `${name}.png`) });

/** What the person sees: the visible panel and the texts that matter. */
function screen(relay) {
  return relay.page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    return {
      panel: ['installView', 'uninstallView', 'progressView', 'doneView']
        .find((id) => getComputedStyle(document.getElementById(id)).display !== 'none'),
      windowTitle: text('windowTitle'),
      version: text('versionText'),
      installDir: document.getElementById('installDirInput').value,
      uninstallPath: text('uninstallPath'),
      doneTitle: text('doneTitle'),
      doneText: text('doneText'),
      failure: document.getElementById('doneMark').classList.contains('failure'),
      progressText: text('progressText'),
      progressNumber: text('progressNumber'),
    };
  });
}

async function waitForPanel(relay, panel, timeoutMs = 60000) {
  await relay.page.waitForFunction((id) => getComputedStyle(document.getElementById(id)).display !== 'none',
    panel, { timeout: timeoutMs });
  return screen(relay);
}

/** The page and the exe understood each other: no refused line, no page error, no 404. */
function assertClean(relay) {
  assert.deepEqual(relay.problems, []);
  assert.deepEqual(relay.pageErrors, []);
}

test('the page comes from the exe and shows the state the exe answers', LIMIT, async () => {
  const relay = await openWindow();
  const answer = await relay.answerTo('installer_get_state');
  assert.equal(answer.ok, true);
  const state = answer.value;
  assert.equal(state.mode, 'install');
  assert.match(state.defaultInstallDir, /^C:\\users\\[^\\]+\\AppData\\Local\\Programs\\CorvelDemoBox$/i);

  const seen = await waitForPanel(relay, 'installView');
  assert.equal(seen.windowTitle, 'Tessaly 安装');
  assert.equal(seen.version, '版本 1.0.0');
  assert.equal(seen.installDir, state.defaultInstallDir);
  await shot(relay, '01-install-setup');
  assertClean(relay);
});

test('the uninstall window shows its directory and a "no" leaves it as it was', LIMIT, async () => {
  const dir = `${ROOT}\\Kept\\CorvelDemoBox`;
  const relay = await openWindow({ args: ['--uninstall', '--install-dir', dir], answers: { confirm: false } });
  const seen = await waitForPanel(relay, 'uninstallView');
  assert.equal(seen.windowTitle, 'Tessaly 卸载');
  assert.equal(seen.uninstallPath, dir);
  await shot(relay, '10-uninstall-setup');

  await relay.page.click('#uninstallBtn');
  await relay.waitForMessage('relay', (m) => m.kind === 'answer' && m.value === false);
  assert.equal(relay.shown.length, 1);
  assert.match(relay.shown[0].message, /^确定要卸载 Tessaly 吗？\n/);
  assert.equal((await screen(relay)).panel, 'uninstallView');
  assert.deepEqual(relay.sent('page', (m) => m.cmd === 'installer_uninstall'), []);
  assertClean(relay);
});

test('a folder picked with the browse button comes back resolved; cancelling changes nothing', LIMIT, async () => {
  const picks = [`${ROOT}\\Games`, null];
  const relay = await openWindow({ answers: { pickFolder: () => picks.shift() } });
  const { installDir: proposed } = await waitForPanel(relay, 'installView');

  await relay.page.click('#browseBtn');
  await relay.page.waitForFunction((dir) => document.getElementById('installDirInput').value === dir,
    `${ROOT}\\Games\\CorvelDemoBox`);
  assert.equal(relay.shown[0].defaultPath, proposed);
  await shot(relay, '02-folder-picked');

  await relay.page.click('#browseBtn');
  await relay.waitForMessage('relay', (m) => m.kind === 'answer' && m.value === null);
  assert.equal((await screen(relay)).installDir, `${ROOT}\\Games\\CorvelDemoBox`);
  assert.equal(relay.sent('page', (m) => m.cmd === 'installer_resolve_selected_dir').length, 1);
  assertClean(relay);
});

test('a refused folder ends on the failure screen with the exe\'s own message', LIMIT, async () => {
  const relay = await openWindow({ answers: { pickFolder: 'Games' } });
  await waitForPanel(relay, 'installView');
  await relay.page.click('#browseBtn');
  const seen = await waitForPanel(relay, 'doneView');
  assert.equal(seen.doneTitle, '安装未完成');
  assert.equal(seen.doneText, 'Install path must be absolute');
  assert.equal(seen.failure, true);
  await shot(relay, '09-refused-folder');
  assertClean(relay);
});

test('the minimise button reaches the exe, which asks its window to minimise', LIMIT, async () => {
  const relay = await openWindow();
  await waitForPanel(relay, 'installView');
  await relay.page.click('#minimizeBtn');
  await relay.waitForMessage('exe', (m) => m.kind === 'window');
  assert.deepEqual(relay.minimised, [{ kind: 'window', action: 'minimize' }]);
  assert.equal((await screen(relay)).panel, 'installView');
  assertClean(relay);
});

test('every way of closing the window before anything is installed ends the exe with the cancel code', LIMIT, async () => {
  const ways = [
    { name: 'the close button', close: (relay) => relay.clickToClose('#closeBtn') },
    { name: 'the install cancel button', close: (relay) => relay.page.click('#cancelInstallBtn') },
    { name: 'the uninstall cancel button', args: ['--uninstall', '--install-dir', `${ROOT}\\Kept`],
      panel: 'uninstallView', close: (relay) => relay.page.click('#cancelUninstallBtn') },
    { name: 'the person closing the window', close: (relay) => relay.page.close() },
  ];
  for (const way of ways) {
    const relay = await openWindow({ args: way.args });
    await waitForPanel(relay, way.panel ?? 'installView');
    await way.close(relay);
    assert.equal(await relay.exitCode, CANCELLED, way.name);
    assert.equal(relay.windowClosed, true, way.name);
  }
});

// One installation that the uninstall test then removes.
let installed;

test('install through the page with every option on, into a folder picked with the browse button',
  LIMIT, async () => {
    mkdirSync(unixPath(`${ROOT}\\Games`), { recursive: true });
    const relay = await openWindow({ answers: { pickFolder: `${ROOT}\\Games` } });
    await waitForPanel(relay, 'installView');
    await relay.page.click('#browseBtn');
    const dir = `${ROOT}\\Games\\CorvelDemoBox`;
    await relay.page.waitForFunction((d) => document.getElementById('installDirInput').value === d, dir);
    for (const id of ['desktopShortcut', 'startShortcut', 'runAfterInstall']) {
      assert.equal(await relay.page.isChecked(`#${id}`), true, id);
    }

    await relay.page.click('#installBtn');
    await waitForPanel(relay, 'progressView');
    await shot(relay, '03-installing');
    const seen = await waitForPanel(relay, 'doneView');
    await shot(relay, '04-installed');
    assert.equal(seen.doneTitle, '安装完成');
    assert.equal(seen.failure, false);
    // Every progress event reached the page and was drawn.
    const events = relay.sent('exe', (m) => m.kind === 'event');
    assert.ok(events.length >= 5);
    assert.ok(events.every((e) => e.event === 'installer:progress'));
    assert.deepEqual(events.at(-1).payload, { percent: 100, text: 'Done' });
    assert.equal(seen.progressNumber, '100%');
    assert.equal(seen.progressText, 'Done');
    const answer = await relay.answerTo('installer_install');
    assert.deepEqual(answer.value, { ok: true, installDir: dir });
    assertClean(relay);

    const folder = unixPath(dir);
    for (const name of ['Tessaly.exe', 'desktop-shortcut.ico', UNINSTALLER]) {
      assert.ok(existsSync(join(folder, name)), name);
    }
    assert.equal(readFileSync(join(folder, '.corvel-install'), 'utf8'), 'app=CorvelDemoBox\nversion=1.0.0\n');
    assert.deepEqual(registryValues(UNINSTALL_KEY), uninstallEntry(dir));
    assert.ok(existsSync(desktopShortcut()), 'desktop shortcut');
    assert.ok(existsSync(startMenuShortcut()), 'Start-menu shortcut');

    await relay.clickToClose('#finishCloseBtn');
    assert.equal(await relay.exitCode, 0);
    installed = dir;
  });

test('uninstall through the page with the installed uninstaller; the window closes by itself',
  LIMIT, async () => {
    assert.ok(installed, 'the install test ran first');
    const relay = await openWindow({
      exe: `${installed}\\${UNINSTALLER}`,
      args: ['--uninstall', '--install-dir', installed],
      answers: { confirm: true },
    });
    const setup = await waitForPanel(relay, 'uninstallView');
    assert.equal(setup.uninstallPath, installed);
    await relay.page.click('#uninstallBtn');
    await shot(relay, '11-uninstalling');
    const seen = await waitForPanel(relay, 'doneView');
    await shot(relay, '12-uninstalled');
    assert.equal(seen.doneTitle, '卸载完成');
    assert.equal(seen.failure, false);
    assert.equal(relay.shown.length, 1);
    const { message: call } = await relay.waitForMessage('page', (m) => m.kind === 'invoke' && m.cmd === 'installer_uninstall');
    const answer = await relay.waitForMessage('exe', (m) => m.kind === 'answer' && m.id === call.id);
    assert.equal(answer.message.value.ok, true);

    // Nobody clicks: the page closes its window about 2.2 s after the success screen, which the
    // exe's answer brings up. Both times are the relay's own, so how late this test looked at the
    // page does not count.
    const { at: closedAt } = await relay.waitForMessage('page', (m) => m.cmd === 'installer_close', 15000);
    assert.ok(closedAt - answer.at >= 2000, `closed ${closedAt - answer.at} ms after the answer`);
    assert.equal(await relay.exitCode, 0);
    assertClean(relay);

    // The running uninstaller stays for the cleanup script, which waits for it to exit.
    assert.deepEqual(readdirSync(unixPath(installed)), [UNINSTALLER]);
    assert.equal(registryValues(UNINSTALL_KEY), null);
    assert.equal(existsSync(desktopShortcut()), false, 'desktop shortcut');
    assert.equal(existsSync(startMenuShortcut()), false, 'Start-menu shortcut');
  });

test('a folder holding an unrelated file ends on the failure screen with the back-end\'s message',
  LIMIT, async () => {
    const dir = `${ROOT}\\Occupied`;
    mkdirSync(unixPath(dir), { recursive: true });
    writeFileSync(join(unixPath(dir), 'notes.txt'), 'mine');
    const relay = await openWindow();
    await waitForPanel(relay, 'installView');
    await relay.page.fill('#installDirInput', dir);
    await relay.page.click('#installBtn');
    const seen = await waitForPanel(relay, 'doneView');
    await shot(relay, '05-install-failed');
    assert.equal(seen.doneTitle, '安装未完成');
    assert.equal(seen.doneText, 'The selected folder contains files that do not belong to Tessaly. ' +
      'Choose an empty folder or the existing application folder.');
    assert.equal(seen.failure, true);
    assert.deepEqual(readdirSync(unixPath(dir)), ['notes.txt']);
    // The window stays open on the failure screen until the person closes it.
    assert.equal(relay.exitedAt, undefined);
    await relay.clickToClose('#finishCloseBtn');
    assert.equal(await relay.exitCode, CANCELLED, 'nothing was installed');
    assertClean(relay);
  });

test('closing the window while an install runs ends the exe with the cancel code, 1602',
  LIMIT, async () => {
    const relay = await openWindow();
    await waitForPanel(relay, 'installView');
    await relay.page.fill('#installDirInput', `${ROOT}\\Closed\\CorvelDemoBox`);
    await relay.page.click('#installBtn');
    await relay.waitForMessage('exe', (m) => m.kind === 'event');
    // Closed at once: the install, which takes well under a second, is still running.
    const shooting = shot(relay, '06-closing-while-installing').catch(() => {});
    await relay.clickToClose('#closeBtn');
    const code = await relay.exitCode;
    await shooting;
    // Had the install's answer come first, it would have completed, and the close would be no cancel.
    const at = (from, match) => relay.traffic.findIndex((t) => t.from === from && match(t.message));
    const closed = at('page', (m) => m.cmd === 'installer_close');
    const installed = at('exe', (m) => m.kind === 'answer' && m.value?.ok === true);
    assert.equal(code, installed !== -1 && installed < closed ? 0 : CANCELLED);
    assertClean(relay);
  });
