// The preview's window for a person at a display: an app window on a virtual X
// display (Xvfb), its page 920 × 600 with no browser bars, the folder picker and
// the yes/no question drawn above the page and answered by clicking them.
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';

import { stdioExe } from '../e2e/stdio_host.js';
import { Relay, launchAppWindow } from './page_relay.js';
import { dialogsForPerson } from './person_dialogs.js';

const LIMIT = { timeout: 120000 };

/** Starts Xvfb on a free display; resolves with the server and its display name. */
function startVirtualDisplay() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`Xvfb ended with code ${code}`)));
    server.stdio[3].once('data', (number) => resolve({ server, display: `:${String(number).trim()}` }));
  });
}

// The browser's profile stays in the run's own home folder: Chromium's helpers
// may still write to it for a moment after the browser has closed.
const profileDir = join(process.env.HOME, 'browser-profile');

let xvfb;
before(async () => {
  xvfb = await startVirtualDisplay();
}, LIMIT);
after(() => {
  xvfb?.server.kill();
});

let browser;
afterEach(async () => {
  await browser?.close().catch(() => {});
}, LIMIT);

/** Opens the person's window on the exe (one app window, so one browser each). */
async function openPersonWindow(args, panel) {
  browser = await launchAppWindow({ profileDir, display: xvfb.display });
  const relay = await Relay.open({ browser, exe: stdioExe, args, dialogs: dialogsForPerson });
  await relay.page.waitForFunction((id) => getComputedStyle(document.getElementById(id)).display !== 'none', panel);
  return relay;
}

// Clicks a button of the preview's own modal, found by its text.
const clickModalButton = (relay, label) => relay.page.locator('form').getByRole('button', { name: label, exact: true }).click();

// Closed before anything was installed: a cancel, 1602, of which a Unix parent of Wine sees the low eight bits.
async function closeWindow(relay) {
  await relay.clickToClose('#closeBtn');
  assert.equal(await relay.exitCode, 1602 & 0xff);
  assert.deepEqual(relay.problems, []);
}

test('the window is 920 × 600 with no browser bars; the folder picker takes a typed folder or a cancel',
  LIMIT, async () => {
    const relay = await openPersonWindow([], 'installView');
    const size = await relay.page.evaluate(() => ({
      inner: [window.innerWidth, window.innerHeight],
      bars: window.outerHeight - window.innerHeight,
    }));
    assert.deepEqual(size.inner, [920, 600]);
    assert.ok(size.bars < 40, `${size.bars} px above the page: a tab strip or address bar`);

    const proposed = await relay.page.inputValue('#installDirInput');
    await relay.page.click('#browseBtn');
    const field = relay.page.locator('form input');
    assert.equal(await field.inputValue(), proposed);
    await field.fill('  C:\\Games  ');
    await clickModalButton(relay, '确定');
    await relay.page.waitForFunction(() => document.getElementById('installDirInput').value === 'C:\\Games\\CorvelDemoBox');

    await relay.page.click('#browseBtn');
    await clickModalButton(relay, '取消');
    await relay.waitForMessage('relay', (m) => m.kind === 'answer' && m.value === null);
    assert.equal(await relay.page.inputValue('#installDirInput'), 'C:\\Games\\CorvelDemoBox');
    await closeWindow(relay);
  });

test('the uninstall question answered "否" asks nothing of the exe', LIMIT, async () => {
  const relay = await openPersonWindow(['--uninstall', '--install-dir', 'C:\\app-window-test\\CorvelDemoBox'], 'uninstallView');
  await relay.page.click('#uninstallBtn');
  await relay.page.getByText('确定要卸载 Tessaly 吗？').waitFor();
  await clickModalButton(relay, '否');
  await relay.waitForMessage('relay', (m) => m.kind === 'answer' && m.value === false);
  assert.deepEqual(relay.sent('page', (m) => m.cmd === 'installer_uninstall'), []);
  await closeWindow(relay);
});
