// The preview: the installer as a person meets it. The stdio build runs under
// Wine and the page, unchanged, in Chromium. With a display a person clicks
// through a 920 × 600 window (folder picker and yes/no question drawn here);
// without one the install (or, with --uninstall, the uninstall) runs by itself
// and each screen is saved as a picture. Either way it ends by saying where the
// product landed in the prefix.
// Usage: node preview.js STDIO_EXE SCREENSHOT_DIR [--uninstall] [--install-dir DIR]
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import { Relay, launchBrowser } from './page_relay.js';
import { UNINSTALL_KEY, desktopShortcut, registryValues, startMenuShortcut, unixPath } from './prefix_view.js';

const UNINSTALLER = '卸载 Tessaly.exe';
const PICKED_FOLDER = 'C:\\Games'; // what the headless run "picks" with the browse button

const [stdioExe, shotsDir, ...exeArgs] = process.argv.slice(2);
const uninstall = exeArgs.includes('--uninstall');
const headless = !process.env.DISPLAY && !process.env.WAYLAND_DISPLAY;

// Runs in the page: a small modal of the preview's own, above the page.
function askInPage({ kind, text, value }) {
  return new Promise((resolve) => {
    const host = document.createElement('div');
    const root = host.attachShadow({ mode: 'closed' });
    root.innerHTML = `<style>
      .back { position: fixed; inset: 0; background: rgb(0 0 0 / .55); display: grid; place-items: center; z-index: 2147483647; }
      form { background: #1d2530; color: #e8eef5; font: 14px system-ui, sans-serif; padding: 20px; border-radius: 10px;
             width: 440px; box-shadow: 0 10px 40px rgb(0 0 0 / .5); display: grid; gap: 14px; }
      p { margin: 0; white-space: pre-wrap; line-height: 1.5; }
      input { font: inherit; padding: 8px; border-radius: 6px; border: 1px solid #4a5564; background: #10161d; color: inherit; }
      div { display: flex; justify-content: end; gap: 10px; }
      button { font: inherit; padding: 6px 18px; border-radius: 6px; border: 0; cursor: pointer; }
      button[value=yes] { background: #2fd3b5; color: #062019; }
    </style>
    <div class="back"><form method="dialog"><p></p><input hidden><div>
      <button type="button" value="no"></button><button type="submit" value="yes"></button></div></form></div>`;
    const input = root.querySelector('input');
    root.querySelector('p').textContent = text;
    const [no, yes] = root.querySelectorAll('button');
    no.textContent = kind === 'confirm' ? '否' : '取消';
    yes.textContent = kind === 'confirm' ? '是' : '确定';
    if (kind === 'pickFolder') {
      input.hidden = false;
      input.value = value;
    }
    const finish = (answer) => {
      host.remove();
      resolve(answer);
    };
    no.addEventListener('click', () => finish(kind === 'confirm' ? false : null));
    root.querySelector('form').addEventListener('submit', (event) => {
      event.preventDefault();
      finish(kind === 'confirm' ? true : input.value.trim() || null);
    });
    document.body.append(host);
    (kind === 'pickFolder' ? input : yes).focus();
  });
}

const dialogs = headless
  ? { pickFolder: () => PICKED_FOLDER, confirm: () => true }
  : {
    pickFolder: (m, relay) => relay.page.evaluate(askInPage, { kind: 'pickFolder', text: '选择目录（Wine 中的路径）', value: m.defaultPath ?? '' }),
    confirm: (m, relay) => relay.page.evaluate(askInPage, { kind: 'confirm', text: m.message }),
  };

async function minimiseWindow(relay) {
  const session = await relay.context.newCDPSession(relay.page);
  const { windowId } = await session.send('Browser.getWindowForTarget');
  await session.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
}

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

async function runInstallHeadless(relay) {
  await visible(relay, 'installView');
  await shot(relay, 'install-setup');
  await relay.page.click('#browseBtn');
  await relay.answerTo('installer_resolve_selected_dir');
  await shot(relay, 'folder-picked');
  await relay.page.click('#installBtn');
  await visible(relay, 'progressView');
  await shot(relay, 'installing');
  await visible(relay, 'doneView');
  await shot(relay, 'install-finished');
  await relay.page.click('#finishCloseBtn');
}

async function runUninstallHeadless(relay) {
  await visible(relay, 'uninstallView');
  await shot(relay, 'uninstall-setup');
  await relay.page.click('#uninstallBtn');
  await visible(relay, 'progressView');
  await shot(relay, 'uninstalling');
  await visible(relay, 'doneView');
  await shot(relay, 'uninstall-finished');
  // A successful uninstall closes its window by itself; a failed one waits for "完成".
  const failed = await relay.page.evaluate(() => document.getElementById('doneMark').classList.contains('failure'));
  if (failed) await relay.page.click('#finishCloseBtn');
}

function describeFolder(dir) {
  if (!/^C:\\/i.test(dir)) return;
  const folder = unixPath(dir);
  const files = existsSync(folder) ? readdirSync(folder, { recursive: true }).sort() : [];
  console.log(`  folder:   ${folder}${files.length ? `\n            ${files.join('\n            ')}` : ' (gone)'}`);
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

async function main() {
  mkdirSync(shotsDir, { recursive: true });
  const browser = await launchBrowser({ headless });
  const exe = exeToRun();
  console.log(`Running ${exe} ${exeArgs.join(' ')} under Wine, the page in Chromium${headless ? ' (headless: no display)' : ''}`);
  const relay = await Relay.open({
    browser, exe, args: exeArgs, dialogs,
    onWindow: (message, r) => { if (!headless && message.action === 'minimize') minimiseWindow(r).catch(() => {}); },
  });
  if (headless) {
    await (uninstall ? runUninstallHeadless(relay) : runInstallHeadless(relay));
  }
  const code = await relay.exitCode; // with a display: until the person closes the window
  await browser.close();
  console.log(`The installer exited with code ${code}.`);
  if (relay.problems.length) console.log(`Problems on the channel:\n  ${relay.problems.join('\n  ')}`);
  describePrefix();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
