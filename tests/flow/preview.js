// The preview: the installer as a person meets it. The stdio build runs under
// Wine and the page, unchanged, in Chromium. With a display a person clicks
// through a 920 × 600 window (folder picker and yes/no question drawn here);
// without one the install (or, with --uninstall, the uninstall) runs by itself
// and each screen is saved as a picture. Either way it ends by saying where the
// product landed in the prefix.
// With --silent or --passive the installer runs without its page; a passive
// run without a display shows its window on a virtual one, saved as pictures.
// Usage: node preview.js STDIO_EXE SCREENSHOT_DIR [--uninstall] [--install-dir DIR] [--silent|--passive]
// The pictures of a run go to SCREENSHOT_DIR/install or SCREENSHOT_DIR/uninstall
// (SCREENSHOT_DIR/passive for a passive run), so an uninstall keeps those of the install before it.
import { execFile, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { UNINSTALLER } from '../e2e/installed_product.js';
import { Relay, launchAppWindow, launchBrowser, setWindowBounds } from './page_relay.js';
import { dialogsForPerson } from './person_dialogs.js';
import { UNINSTALL_KEY, desktopShortcut, registryValues, startMenuShortcut, unixPath } from './prefix_view.js';
import { drawnArea, startVirtualScreen, writePng } from './virtual_screen.js';

const PICKED_FOLDER = 'C:\\Games'; // what the headless run "picks" with the browse button

const [stdioExe, screenshotRoot, ...exeArgs] = process.argv.slice(2);
const uninstall = exeArgs.includes('--uninstall');
const unattended = exeArgs.includes('--silent') || exeArgs.includes('--passive');
const pictured = exeArgs.includes('--passive') && !exeArgs.includes('--silent');
const shotsDir = join(screenshotRoot, pictured ? 'passive' : uninstall ? 'uninstall' : 'install');
const headless = !process.env.DISPLAY && !process.env.WAYLAND_DISPLAY;

const dialogs = headless ? { pickFolder: () => PICKED_FOLDER, confirm: () => true } : dialogsForPerson;

// The uninstaller is the installed copy when there is one, as the registered command line starts it.
function exeToRun() {
  const dirAt = exeArgs.indexOf('--install-dir');
  const dir = dirAt >= 0 ? exeArgs[dirAt + 1] : undefined;
  if (uninstall && dir && /^C:\\/i.test(dir) && existsSync(unixPath(`${dir}\\${UNINSTALLER}`))) return `${dir}\\${UNINSTALLER}`;
  return stdioExe;
}

async function visible(relay, panel, timeout = 120000) {
  await relay.page.waitForFunction((id) => getComputedStyle(document.getElementById(id)).display !== 'none', panel, { timeout });
}

let shotNumber = 0;
async function shot(relay, name) {
  const file = join(shotsDir, `${String(++shotNumber).padStart(2, '0')}-${name}.png`);
  await relay.page.screenshot({ path: file });
  console.log(`  screen: ${file}`);
}

// The progress screen as it looks with the bar on its way: the page is held on
// the back end's second stage (the first one has passed) while the picture is taken.
async function shotWhileMoving(relay, start, name) {
  let stages = 0;
  const moving = relay.holdAfter((m) => m.kind === 'event' && m.event === 'installer:progress' && ++stages === 2);
  await start();
  await moving.reached;
  await visible(relay, 'progressView');
  await shot(relay, name);
  moving.release();
}

async function runInstallHeadless(relay) {
  await visible(relay, 'installView');
  await shot(relay, 'install-setup');
  await relay.page.click('#browseBtn');
  await relay.answerTo('installer_resolve_selected_dir');
  await shot(relay, 'folder-picked');
  await shotWhileMoving(relay, () => relay.page.click('#installBtn'), 'installing');
  await visible(relay, 'doneView');
  await shot(relay, 'install-finished');
  await relay.clickToClose('#finishCloseBtn');
}

async function runUninstallHeadless(relay) {
  await visible(relay, 'uninstallView');
  await shot(relay, 'uninstall-setup');
  await shotWhileMoving(relay, () => relay.page.click('#uninstallBtn'), 'uninstalling');
  await visible(relay, 'doneView');
  await shot(relay, 'uninstall-finished');
  // A successful uninstall closes its window by itself; a failed one waits for "完成".
  const failed = await relay.page.evaluate(() => document.getElementById('doneMark').classList.contains('failure'));
  if (failed) await relay.clickToClose('#finishCloseBtn');
}

function describeFolder(dir) {
  if (!/^C:\\/i.test(dir)) return;
  const folder = unixPath(dir);
  const files = existsSync(folder) ? readdirSync(folder, { recursive: true }).sort() : [];
  console.log(`  folder:   ${folder}${files.length ? `\n            ${files.join('\n            ')}` : ' (gone)'}`);
  if (uninstall && files.includes(UNINSTALLER)) explainLeftUninstaller();
}

// What a person sees left after an uninstall under Wine, and why.
function explainLeftUninstaller() {
  console.log(`
  ${UNINSTALLER} is still there: a running program cannot delete its own file, so
  the uninstaller hands itself and the emptied folder to a hidden PowerShell
  cleanup script that waits for it to exit. Wine has no PowerShell, so that
  script never runs here. On Windows it removes the uninstaller and the folder
  a moment after the window closes.`);
}

function describePrefix() {
  const entry = registryValues(UNINSTALL_KEY);
  console.log(`\nWine prefix: ${process.env.WINEPREFIX}`);
  if (!entry) {
    console.log('Tessaly is not registered in this prefix (no uninstall entry).');
    const dirAt = exeArgs.indexOf('--install-dir');
    if (dirAt >= 0) describeFolder(exeArgs[dirAt + 1] ?? '');
  } else {
    console.log(`Tessaly is installed in ${entry.InstallLocation}`);
    describeFolder(entry.InstallLocation);
    console.log(`  registry: ${UNINSTALL_KEY}`);
    for (const [name, data] of Object.entries(entry)) console.log(`            ${name} = ${data}`);
  }
  for (const [what, file] of [['desktop shortcut', desktopShortcut()], ['Start-menu shortcut', startMenuShortcut()]]) {
    console.log(`  ${what}: ${file}${existsSync(file) ? '' : ' (none)'}`);
  }
  if (entry) {
    console.log('\nUninstall it the same way (the options pass through to the exe):');
    console.log(`  ./preview.sh --uninstall --install-dir '${entry.InstallLocation}'`);
  }
}

// Runs the installer without its page. A passive run without a display shows
// its window on a virtual screen, of which each new look is saved.
async function runUnattended(exe) {
  const screen = pictured && headless ? await startVirtualScreen() : null;
  // With no window manager on the virtual screen, Wine draws the window's frame and caption itself.
  const x11Key = 'HKCU\\Software\\Wine\\X11 Driver';
  if (screen) execFileSync('wine', ['reg', 'add', x11Key, '/v', 'Managed', '/d', 'N', '/f'], { stdio: 'ignore' });
  console.log(`Running ${exe} ${exeArgs.join(' ')} under Wine, without its page${screen ? ' (on a virtual display)' : ''}`);
  const env = screen ? { ...process.env, DISPLAY: screen.display } : process.env;
  let running = true;
  const ended = new Promise((resolve) => {
    execFile('wine', [exe, ...exeArgs], { env }, (error) => {
      running = false;
      resolve(error ? error.code : 0);
    });
  });
  const seen = new Set();
  while (screen && running) {
    const picture = screen.grab();
    const area = drawnArea(picture);
    const look = area && createHash('sha256').update(picture.rgb).digest('hex');
    // The pointer alone is not the window.
    if (area && area.width > 64 && !seen.has(look)) {
      seen.add(look);
      const file = join(shotsDir, `${String(seen.size).padStart(2, '0')}-passive-window.png`);
      writePng(file, picture, area);
      console.log(`  screen: ${file}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 40));
  }
  const code = await ended;
  if (screen) execFileSync('wine', ['reg', 'delete', x11Key, '/v', 'Managed', '/f'], { stdio: 'ignore' });
  screen?.stop();
  return code;
}

async function main() {
  rmSync(shotsDir, { recursive: true, force: true });
  mkdirSync(shotsDir, { recursive: true });
  if (unattended) {
    // Wine hands a Unix parent the exit code's low eight bits only (1603 arrives as 67).
    console.log(`The installer exited with code ${await runUnattended(exeToRun())} (its low eight bits).`);
    describePrefix();
    process.exit(0);
  }
  // The browser's profile lives in the preview's own home folder.
  const browser = await (headless ? launchBrowser() : launchAppWindow({ profileDir: join(process.env.HOME, 'browser-profile') }));
  const exe = exeToRun();
  console.log(`Running ${exe} ${exeArgs.join(' ')} under Wine, the page in Chromium${headless ? ' (headless: no display)' : ''}`);
  const relay = await Relay.open({
    browser, exe, args: exeArgs, dialogs,
    onWindow: (message, r) => {
      if (!headless && message.action === 'minimize') setWindowBounds(r.context, r.page, { windowState: 'minimized' }).catch(() => {});
    },
  });
  if (headless) {
    await (uninstall ? runUninstallHeadless(relay) : runInstallHeadless(relay));
  }
  const code = await relay.exitCode; // with a display: until the person closes the window
  await browser.close().catch(() => {}); // an app window's browser ends with its window
  console.log(`The installer exited with code ${code}.`);
  if (relay.problems.length) console.log(`Problems on the channel:\n  ${relay.problems.join('\n  ')}`);
  describePrefix();
  // Under Wine the product that the install started inherits the relay's pipes
  // and keeps running: the preview ends here rather than waiting for it.
  process.exit(0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
