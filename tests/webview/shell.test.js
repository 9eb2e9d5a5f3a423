// Tessaly-Setup.exe under Wine. The window shell, dispatcher and loader are the
// product's own; only the WebView2 runtime is a test double, which records what
// the shell asks of it and plays the page's side on our commands.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { spawnOwned } from '../e2e/owned_processes.js';

const exe = process.env.TESSALY_SETUP_EXE;
const uiDir = process.env.TESSALY_UI_DIR;
const runtimeFolder = 'Z:' + process.env.TESSALY_WEBVIEW2_RUNTIME.replaceAll('/', '\\');
const origin = 'https://tessaly.localhost';
const pageSource = `${origin}/index.html`;

const WS_CAPTION = 0x00c00000;
const WS_THICKFRAME = 0x00040000;
const WS_POPUP = 0x80000000;
const WS_MINIMIZEBOX = 0x00020000;
const WS_MAXIMIZEBOX = 0x00010000;
const WS_EX_TOOLWINDOW = 0x00000080;
const CS_DROPSHADOW = 0x00020000;

// A Unix parent of Wine sees the low eight bits of an exit code; the codes of
// the window (0, 101, 1602, 1618) differ in them all the same.
const seenExitCode = (code) => code & 0xff;

// HRESULTs as the double's script takes them (signed 32-bit).
const E_FAIL = 0x80004005 | 0;
const E_ACCESSDENIED = 0x80070005 | 0;

const displayEnv = () => ({
  ...process.env,
  WINEPREFIX: process.env.TESSALY_DISPLAY_WINEPREFIX,
  WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: runtimeFolder,
});

// The shell in the prefix with Wine's null display driver, on the runtime double,
// which `script` drives (see the double's source).
class Shell {
  constructor({ script, env: extraEnv = {} } = {}) {
    const env = { ...displayEnv(), ...extraEnv };
    if (script) env.TESSALY_RUNTIME_DOUBLE = JSON.stringify(script);
    this.child = spawnOwned('wine', [exe], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.records = [];
    this.waiters = [];
    this.stderr = '';
    this.child.stderr.on('data', (chunk) => (this.stderr += chunk));
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => resolve(code)));
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      this.records.push(JSON.parse(line));
      this.waiters = this.waiters.filter((check) => !check());
    });
  }

  command(message) {
    this.child.stdin.write(JSON.stringify(message) + '\n');
  }

  // The first record from `from` on that matches, waiting up to the limit.
  waitFor(match, { from = 0, timeoutMs = 20000 } = {}) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = this.records.slice(from).find(match);
        if (found) resolve(found);
        return found !== undefined;
      };
      if (check()) return;
      const timer = setTimeout(
        () => reject(new Error(`no matching record; got:\n${this.records.map((r) => JSON.stringify(r)).join('\n')}\n${this.stderr}`)),
        timeoutMs,
      );
      this.waiters.push(() => (check() ? (clearTimeout(timer), true) : false));
    });
  }

  async started() {
    return this.waitFor((r) => r.kind === 'navigate');
  }

  async window() {
    const from = this.records.length;
    this.command({ do: 'window' });
    return this.waitFor((r) => r.kind === 'window', { from });
  }

  async request(uri) {
    const from = this.records.length;
    this.command({ do: 'request', uri });
    return this.waitFor((r) => r.kind === 'resource' && r.uri === uri, { from });
  }

  // Posts a message as the page at `source` does; resolves once the shell's handler has returned.
  async post(message, source = pageSource) {
    const from = this.records.length;
    this.command({ do: 'message', source, message });
    return this.waitFor((r) => r.kind === 'delivered', { from });
  }

  async invoke(id, cmd, args = {}) {
    const from = this.records.length;
    await this.post({ kind: 'invoke', id, cmd, args });
    return this.waitFor((r) => r.kind === 'posted' && r.message.kind === 'answer' && r.message.id === id, { from });
  }

  posted() {
    return this.records.filter((r) => r.kind === 'posted').map((r) => r.message);
  }

  // Ends the process if a test failed before it could.
  kill() {
    if (this.child.exitCode === null) this.child.kill();
  }

  recordsFrom(from, kind) {
    return this.records.slice(from).filter((r) => r.kind === kind);
  }
}

async function withShell(body, options) {
  const shell = new Shell(options);
  try {
    await shell.started();
    await body(shell);
  } finally {
    shell.kill();
  }
}

test('the window is frameless, fixed, 920 x 600 at 96 DPI, titled, with an icon and a taskbar button', () =>
  withShell(async (shell) => {
    const window = await shell.window();
    assert.equal(window.style & WS_CAPTION, 0, 'no caption');
    assert.equal(window.style & WS_THICKFRAME, 0, 'no sizing border');
    assert.equal(window.style & WS_MAXIMIZEBOX, 0, 'not maximisable by the system');
    assert.ok(window.style & WS_POPUP);
    assert.ok(window.style & WS_MINIMIZEBOX, 'the taskbar can minimise it');
    assert.equal(window.exStyle & WS_EX_TOOLWINDOW, 0);
    assert.ok(window.classStyle & CS_DROPSHADOW, 'the system draws a shadow around the frameless window');
    assert.equal(window.owner, false, 'an unowned window has a taskbar button');
    assert.deepEqual(
      { dpi: window.dpi, width: window.clientWidth, height: window.clientHeight },
      { dpi: 96, width: 920, height: 600 },
    );
    assert.equal(window.title, 'Tessaly安装器');
    assert.deepEqual(window.bigIcon, [32, 32]);
    assert.deepEqual(window.smallIcon, [32, 32]);
    assert.equal(window.visible, true);
    assert.equal(window.minimized, false);
    // The page's background before the page has drawn: no white or black flash.
    assert.equal(window.classBackground, '#101419');
    // The web view fills the window.
    const bounds = shell.records.filter((r) => r.kind === 'bounds').at(-1);
    assert.deepEqual(bounds, { kind: 'bounds', left: 0, top: 0, width: 920, height: 600 });
  }));

// Sets the display's scale of the null-driver prefix for the body's run.
async function withDisplayDpi(dpi, body) {
  const env = { ...process.env, WINEPREFIX: process.env.TESSALY_DISPLAY_WINEPREFIX };
  const key = 'HKCU\\Control Panel\\Desktop';
  execFileSync('wine', ['reg', 'add', key, '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', String(dpi), '/f'], { env, stdio: 'ignore' });
  try {
    await body();
  } finally {
    execFileSync('wine', ['reg', 'delete', key, '/v', 'LogPixels', '/f'], { env, stdio: 'ignore' });
  }
}

test('on a display scaled to 150 per cent the window is 1380 x 900 physical pixels', () =>
  withDisplayDpi(144, () =>
    withShell(async (shell) => {
      const window = await shell.window();
      assert.deepEqual(
        { dpi: window.dpi, width: window.clientWidth, height: window.clientHeight },
        { dpi: 144, width: 1380, height: 900 },
      );
    }),
  ));

const settingsOf = (shell) =>
  Object.fromEntries(shell.records.filter((r) => r.kind === 'setting').map((r) => [r.name, r.value]));

test('the web view is set up before the page is loaded from the virtual host', () =>
  withShell(async (shell) => {
    const kinds = shell.records.map((r) => r.kind);
    const environment = shell.records.find((r) => r.kind === 'environment');
    // A fixed-version runtime folder, and the web view's data in the temporary directory.
    assert.equal(environment.runtimeType, 1);
    assert.match(environment.userDataFolder, /^C:\\users\\[^\\]+\\Temp\\TessalySetup$/i);

    assert.deepEqual(settingsOf(shell), {
      IsScriptEnabled: true,
      IsWebMessageEnabled: true,
      IsZoomControlEnabled: false,
      AreDevToolsEnabled: false,
      IsStatusBarEnabled: false,
      AreBrowserAcceleratorKeysEnabled: false,
      IsGeneralAutofillEnabled: true,
      IsPinchZoomEnabled: false,
      IsSwipeNavigationEnabled: false,
      IsNonClientRegionSupportEnabled: true,
      AllowExternalDrop: false,
    });
    // The page's own dark background behind it while it loads, and the keys in the page.
    assert.deepEqual(shell.records.filter((r) => r.kind === 'background'), [{ kind: 'background', argb: '#ff101419' }]);
    // The focus may be recorded a moment after the navigation that start-up waits for.
    await shell.waitFor((r) => r.kind === 'focus', { from: kinds.indexOf('navigate') + 1 });
    assert.deepEqual(shell.records.find((r) => r.kind === 'filter'), {
      kind: 'filter',
      uri: `${origin}/*`,
      allContexts: true,
    });
    assert.equal(shell.records.find((r) => r.kind === 'navigate').uri, `${origin}/index.html`);
    assert.ok(kinds.indexOf('filter') < kinds.indexOf('navigate'), 'resources are served before the first navigation');
  }));

test('the window stays on the page: no navigation elsewhere, no second window', () =>
  withShell(async (shell) => {
    const navigate = async (uri) => {
      const from = shell.records.length;
      shell.command({ do: 'navigate', uri });
      return (await shell.waitFor((r) => r.kind === 'navigation', { from })).cancelled;
    };
    assert.equal(await navigate(`${origin}/index.html`), false);
    assert.equal(await navigate(`${origin}/index.html#top`), false);
    for (const elsewhere of ['file:///C:/users/Public/Documents/dropped.html', 'https://example.com/', 'https://tessaly.localhost.example.com/']) {
      assert.equal(await navigate(elsewhere), true, elsewhere);
    }
    const from = shell.records.length;
    shell.command({ do: 'new-window', uri: `${origin}/index.html` });
    assert.equal((await shell.waitFor((r) => r.kind === 'new-window', { from })).handled, true);
  }));

test('the page assets are served from memory with their types; any other path is not found', () =>
  withShell(async (shell) => {
    // Text declares its encoding: the page is UTF-8 whatever the user's code page.
    const assets = [
      ['/index.html', 'index.html', 'text/html; charset=utf-8'],
      ['/assets/index-CgnLk3Gz.js', 'assets/index-CgnLk3Gz.js', 'text/javascript; charset=utf-8'],
      ['/assets/index-CRYBusP6.css', 'assets/index-CRYBusP6.css', 'text/css; charset=utf-8'],
    ];
    for (const [served, file, mime] of assets) {
      const response = await shell.request(`${origin}${served}`);
      assert.equal(response.status, 200, served);
      assert.equal(response.headers, `Content-Type: ${mime}`, served);
      assert.ok(Buffer.from(response.hex, 'hex').equals(readFileSync(path.join(uiDir, file))), served);
    }
    // A query string does not change what is served.
    assert.equal((await shell.request(`${origin}/index.html?v=2`)).status, 200);

    for (const missing of ['/', '/missing.js', '/assets/', '/INDEX.HTML', '/ui/index.html', '/index.html/']) {
      const response = await shell.request(`${origin}${missing}`);
      assert.deepEqual([response.status, response.hex], [404, ''], missing);
    }
  }));

test('the page invokes commands and gets answers on the window thread; other origins are ignored', () =>
  withShell(async (shell) => {
    const state = await shell.invoke(1, 'installer_get_state');
    assert.equal(state.onWindowThread, true);
    assert.equal(state.message.ok, true);
    assert.equal(state.message.value.mode, 'install');
    assert.equal(state.message.value.appName, 'Tessaly');

    const unknown = await shell.invoke(2, 'installer_reboot');
    assert.deepEqual(unknown.message, { kind: 'answer', id: 2, ok: false, error: 'command installer_reboot not found' });

    // A long command answers from a background task, through the window's thread.
    const install = await shell.invoke(3, 'installer_install', {
      options: { installDir: 'C:\\Games\\Tessaly', createDesktopShortcut: false, createStartMenuShortcut: false, runAfterInstall: false },
    });
    assert.equal(install.onWindowThread, true);
    assert.equal(install.message.id, 3);
    assert.equal(typeof install.message.value.ok, 'boolean');
    // Its progress events come from the task's threads and reach the page through the window's thread too.
    const progress = shell.posted().filter((m) => m.kind === 'event');
    assert.ok(progress.length > 0, 'progress reached the page');
    for (const event of progress) {
      assert.equal(event.event, 'installer:progress');
      assert.deepEqual(Object.keys(event.payload), ['percent', 'text']);
    }
    for (const record of shell.records.filter((r) => r.kind === 'posted')) assert.equal(record.onWindowThread, true);

    const before = shell.posted().length;
    for (const source of ['https://evil.example/index.html', 'https://tessaly.localhost.evil.example/', 'http://tessaly.localhost/index.html', 'https://tessaly.localhost:8443/index.html', 'about:blank']) {
      await shell.post({ kind: 'invoke', id: 90, cmd: 'installer_close', args: {} }, source);
    }
    await shell.invoke(4, 'installer_get_state');
    assert.deepEqual(shell.posted().slice(before).map((m) => m.id), [4], 'only the page\'s own message was answered');

    // What is not a message of the page's protocol gets an error line, and nothing is run.
    await shell.post('installer_close');
    await shell.post({ kind: 'asset', id: 5, path: '/index.html' });
    await shell.invoke(6, 'installer_get_state');
    assert.deepEqual(shell.posted().slice(before + 1), [
      { kind: 'error', error: 'input is not a JSON object' },
      { kind: 'error', error: 'unknown message kind: asset' },
      shell.posted().at(-1),
    ]);
    assert.equal(shell.posted().at(-1).id, 6);

    // Dialogs are the window's own kind of message; an unknown one is answered at once.
    const from = shell.records.length;
    await shell.post({ kind: 'dialog', id: 7, dialog: 'pickColour' });
    const dialog = await shell.waitFor((r) => r.kind === 'posted' && r.message.id === 7, { from });
    assert.deepEqual(dialog.message, { kind: 'answer', id: 7, ok: false, error: 'dialog pickColour not found' });
  }));

test('the page asks a yes/no question and for a folder through modal dialogs of the window', () =>
  withShell(async (shell) => {
    const IDCANCEL = 2;
    const IDYES = 6;
    const IDNO = 7;
    const IDOK = 1;
    const ask = async (id, dialog, button, type) => {
      const from = shell.records.length;
      await shell.post({ kind: 'dialog', id, ...dialog });
      shell.command({ do: 'dialog', button, ...(type === undefined ? {} : { type }) });
      const shown = await shell.waitFor((r) => r.kind === 'dialog', { from });
      const answer = await shell.waitFor((r) => r.kind === 'posted' && r.message.id === id, { from });
      // Once it closes, the keys go to the page again, not to the frameless window.
      const shownAt = shell.records.indexOf(shown);
      await shell.waitFor((r) => r.kind === 'focus', { from: shownAt });
      return { shown, answer: answer.message };
    };

    const question = '确定要卸载 Tessaly 吗？';
    const yes = await ask(1, { dialog: 'confirm', message: question }, IDYES);
    assert.deepEqual(
      { title: yes.shown.title, texts: yes.shown.texts, owned: yes.shown.ownedByWindow },
      { title: 'Tessaly安装器', texts: [question], owned: true },
    );
    assert.deepEqual(yes.answer, { kind: 'answer', id: 1, ok: true, value: true });
    assert.deepEqual((await ask(2, { dialog: 'confirm', message: question }, IDNO)).answer, { kind: 'answer', id: 2, ok: true, value: false });

    const cancelled = await ask(3, { dialog: 'pickFolder', defaultPath: 'C:\\windows' }, IDCANCEL);
    assert.equal(cancelled.shown.ownedByWindow, true);
    assert.deepEqual(cancelled.answer, { kind: 'answer', id: 3, ok: true, value: null });
    const chosen = await ask(4, { dialog: 'pickFolder', defaultPath: 'C:\\windows' }, IDOK, 'C:\\windows\\system32');
    assert.deepEqual(chosen.answer, { kind: 'answer', id: 4, ok: true, value: 'C:\\windows\\system32' });
  }));

test('installer_minimize minimises the window, and installer_close before any install ends the process with 1602, a cancel', async () => {
  const shell = new Shell();
  try {
    await shell.started();
    const answer = await shell.invoke(1, 'installer_minimize');
    assert.deepEqual(answer.message, { kind: 'answer', id: 1, ok: true, value: null });
    assert.equal((await shell.window()).minimized, true);

    await shell.post({ kind: 'invoke', id: 2, cmd: 'installer_close', args: {} });
    assert.equal(await shell.exited, seenExitCode(1602));
  } finally {
    shell.kill();
  }
});

const closeRequests = [
  ['a close request from the system', { do: 'close' }],
  ['Alt+F4 on the window', { do: 'alt-f4' }],
  ['Alt+F4 in the page', { do: 'key', vk: 0x73, alt: true }],
];
for (const [how, command] of closeRequests) {
  test(`${how} before any install ends the process with 1602, a cancel`, async () => {
    const shell = new Shell();
    try {
      await shell.started();
      shell.command(command);
      assert.equal(await shell.exited, seenExitCode(1602));
    } finally {
      shell.kill();
    }
  });
}

test('once an uninstall has completed, a close request from the system or from the page ends the process with 0', async () => {
  for (const close of [(shell) => shell.command({ do: 'close' }),
    (shell) => shell.post({ kind: 'invoke', id: 2, cmd: 'installer_close', args: {} })]) {
    const shell = new Shell();
    try {
      await shell.started();
      // A folder that holds nothing is uninstalled at once.
      const answer = await shell.invoke(1, 'installer_uninstall', {
        options: { installDir: 'C:\\Games\\never-installed-close', cleanLocalData: false },
      });
      assert.equal(answer.message.value.ok, true, answer.message.value.message);
      await close(shell);
      assert.equal(await shell.exited, 0);
    } finally {
      shell.kill();
    }
  }
});

test('without a WebView2 runtime the shell says so and start-up fails with code 101', async () => {
  // The plain prefix: no runtime, and a message box that returns at once.
  const env = { ...process.env, WINEPREFIX: process.env.TESSALY_PLAIN_WINEPREFIX };
  delete env.WEBVIEW2_BROWSER_EXECUTABLE_FOLDER;
  const child = spawnOwned('wine', [exe], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const code = await new Promise((resolve) => child.on('exit', resolve));
  assert.equal(code, 101);
  assert.equal(stderr, 'error while running installer: the Microsoft Edge WebView2 Runtime is not installed\n');
});

test('activation and moves of the window reach the web view', () =>
  withShell(async (shell) => {
    // Alt+Tab or the taskbar: the page takes keys again without a click.
    let from = shell.records.length;
    shell.command({ do: 'activate' });
    const activated = await shell.waitFor((r) => r.kind === 'activated', { from });
    const focused = shell.records.slice(from, shell.records.indexOf(activated)).filter((r) => r.kind === 'focus');
    assert.ok(focused.length > 0, 'MoveFocus after the window was activated');
    assert.ok(focused.every((r) => r.reason === 0), 'programmatic');

    // The IME's candidates and autofill's suggestions follow the window.
    from = shell.records.length;
    shell.command({ do: 'move', x: 200, y: 150 });
    await shell.waitFor((r) => r.kind === 'moved', { from });
    assert.deepEqual(shell.recordsFrom(from, 'parent-moved').at(-1), { kind: 'parent-moved', left: 200, top: 150 });
  }));

test('no browser menu or keys: the context menu keeps only the edit items of a text field', () =>
  withShell(async (shell) => {
    const menu = async (editable) => {
      const from = shell.records.length;
      const items = ['back', 'reload', 'cut', 'copy', 'paste', 'selectAll', 'undo', 'print', 'saveAs', 'inspectElement'];
      shell.command({ do: 'context-menu', editable, items });
      const { handled, shown } = await shell.waitFor((r) => r.kind === 'context-menu', { from });
      return { handled, shown };
    };
    assert.deepEqual(await menu(true), { handled: false, shown: ['cut', 'copy', 'paste', 'selectAll', 'undo'] });
    assert.deepEqual(await menu(false), { handled: true, shown: [] });
    // The runtime's own setting keeps F5 and Ctrl+R from the page; the shell leaves them to it.
    const from = shell.records.length;
    shell.command({ do: 'key', vk: 0x74 });
    assert.equal((await shell.waitFor((r) => r.kind === 'key', { from })).handled, false);
  }));

test('on an old runtime without the newer interfaces the page still loads, answers and is kept from the browser', () =>
  withShell(async (shell) => {
    assert.deepEqual(settingsOf(shell), {
      IsScriptEnabled: true,
      IsWebMessageEnabled: true,
      IsZoomControlEnabled: false,
      AreDevToolsEnabled: false,
      IsStatusBarEnabled: false,
      AreDefaultContextMenusEnabled: false,
    });
    assert.deepEqual(shell.records.filter((r) => r.kind === 'background'), []);
    const state = await shell.invoke(1, 'installer_get_state');
    assert.equal(state.message.ok, true);

    // Without the accelerator-key setting the shell catches the browser's keys
    // itself; the editing keys reach the page.
    const keys = [
      [0x74, false, true], // F5
      [0x52, true, true], // Ctrl+R
      [0x50, true, true], // Ctrl+P
      [0x46, true, true], // Ctrl+F
      [0x43, true, false], // Ctrl+C
      [0x56, true, false], // Ctrl+V
      [0x41, true, false], // Ctrl+A
      [0x5a, true, false], // Ctrl+Z
      [0x52, false, false], // R typed into the folder field
    ];
    for (const [vk, ctrl, handled] of keys) {
      const from = shell.records.length;
      shell.command({ do: 'key', vk, ctrl });
      const key = await shell.waitFor((r) => r.kind === 'key', { from });
      assert.deepEqual([key.watched, key.handled], [true, handled], `key ${vk} ctrl ${ctrl}`);
    }
  }, { script: { oldRuntime: true } }));

// A shell whose start-up the double scripts; resolves with its records, the exit
// code and standard error once it has exited.
async function failingStart(script) {
  const shell = new Shell({ script });
  try {
    shell.command({ do: 'dialog', button: 1 });
    const code = await shell.exited;
    return { shell, code };
  } finally {
    shell.kill();
  }
}

test('a failed start is retried once from a new environment, with a profile folder of its own if the shared one is refused', async () => {
  const cases = [
    { script: { environmentResults: [E_FAIL] }, environments: 1, ownFolder: false },
    { script: { controllerResults: [E_FAIL] }, environments: 1, ownFolder: false },
    { script: { environmentResults: [E_ACCESSDENIED] }, environments: 1, ownFolder: true },
    { script: { controllerResults: [0x8007139f | 0] }, environments: 1, ownFolder: true }, // ERROR_INVALID_STATE: in use
  ];
  for (const { script, ownFolder } of cases) {
    await withShell(async (shell) => {
      const environments = shell.records.filter((r) => r.kind === 'environment');
      assert.equal(environments.length, 2, 'exactly one retry');
      const [first, second] = environments.map((r) => r.userDataFolder);
      assert.match(first, /\\Temp\\TessalySetup$/i);
      if (ownFolder) {
        assert.match(second, /\\Temp\\TessalySetup\\\d+$/i, 'below the shared folder, which the cleanup removes');
      } else {
        assert.equal(second, first);
      }
      assert.equal((await shell.invoke(1, 'installer_get_state')).message.ok, true, JSON.stringify(script));
    }, { script });
  }
});

test('a start that keeps failing says why in a message box and exits with 101', async () => {
  const cases = [
    [{ environmentResults: [E_FAIL, E_FAIL] }, 'cannot create the WebView2 environment'],
    [{ controllerResults: [E_FAIL, E_ACCESSDENIED] }, 'cannot create the web view'],
  ];
  for (const [script, error] of cases) {
    const { shell, code } = await failingStart(script);
    assert.equal(code, 101);
    assert.equal(shell.records.filter((r) => r.kind === 'environment').length, 2);
    const dialog = shell.records.find((r) => r.kind === 'dialog');
    const line = shell.stderr.trim();
    assert.match(line, new RegExp(`^error while running installer: ${error}: `));
    assert.deepEqual(
      { found: dialog.found, title: dialog.title, names: dialog.texts.join('\n').includes(line.slice('error while running installer: '.length)) },
      { found: true, title: 'Tessaly安装器', names: true },
    );
  }
});

test('a failed renderer reloads the page; a failed browser process recreates the web view once, then gives up with 101', async () => {
  const shell = new Shell();
  try {
    await shell.started();
    for (const kind of [1, 2]) { // the renderer ended, or hangs
      const from = shell.records.length;
      shell.command({ do: 'process-failed', failure: kind });
      await shell.waitFor((r) => r.kind === 'reload', { from });
    }
    // The browser process ended: a new environment and web view, the page loaded again and answering.
    let from = shell.records.length;
    shell.command({ do: 'process-failed', failure: 0 });
    await shell.waitFor((r) => r.kind === 'navigate', { from });
    assert.deepEqual(
      shell.records.slice(from).map((r) => r.kind).filter((k) => ['controller-closed', 'environment', 'controller', 'navigate'].includes(k)),
      ['controller-closed', 'environment', 'controller', 'navigate'],
    );
    assert.equal((await shell.invoke(1, 'installer_get_state')).message.ok, true);

    from = shell.records.length;
    shell.command({ do: 'process-failed', failure: 0 });
    shell.command({ do: 'dialog', button: 1 });
    assert.equal(await shell.exited, 101);
    assert.equal(shell.recordsFrom(from, 'environment').length, 0, 'recreated only once');
    assert.equal(shell.recordsFrom(from, 'dialog')[0].found, true);
    assert.equal(shell.stderr, 'error while running installer: the WebView2 browser process ended\n');
  } finally {
    shell.kill();
  }
});

test('a second setup started while one runs brings the first to the front and exits with 1618', () =>
  withShell(async (shell) => {
    await shell.invoke(1, 'installer_minimize');
    assert.equal((await shell.window()).minimized, true);
    const second = spawnOwned('wine', [exe], { env: displayEnv(), stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    second.stdout.on('data', (chunk) => (output += chunk));
    const code = await new Promise((resolve) => second.on('exit', resolve));
    assert.equal(code, seenExitCode(1618));
    assert.equal(output, '', 'the second one never made a web view');
    assert.equal((await shell.window()).minimized, false);
    assert.equal(shell.child.exitCode, null, 'the first one still runs');
  }));

test('a folder picker that cannot be shown answers a failure, not a cancel', () =>
  withShell(async (shell) => {
    const from = shell.records.length;
    await shell.post({ kind: 'dialog', id: 1, dialog: 'pickFolder', defaultPath: 'C:\\windows' });
    const answer = await shell.waitFor((r) => r.kind === 'posted' && r.message.id === 1, { from });
    assert.equal(answer.message.ok, false);
    assert.match(answer.message.error, /^cannot show the folder picker: .+ \(os error \d+\)$/);
  }, { env: { WINEDLLOVERRIDES: `${process.env.WINEDLLOVERRIDES};comdlg32=d` } })); // the picker's DLL cannot load

// The uninstall removes the local data while the window still shows the page:
// the window's own web view profile stays, and the final cleanup, which runs
// once the process has ended, removes it.
test('an uninstall with local data leaves the open window its profile and hands it to the final cleanup', () =>
  withShell(async (shell) => {
    const { userDataFolder } = shell.records.find((r) => r.kind === 'environment');
    const inPrefix = (windowsPath) =>
      path.join(process.env.TESSALY_DISPLAY_WINEPREFIX, 'drive_c', ...windowsPath.slice(3).split('\\'));
    const profileFile = path.join(inPrefix(userDataFolder), 'EBWebView', 'Local State');
    mkdirSync(path.dirname(profileFile), { recursive: true });
    writeFileSync(profileFile, '{}');
    const temp = path.dirname(inPrefix(userDataFolder));

    const answer = await shell.invoke(1, 'installer_uninstall', {
      options: { installDir: 'C:\\Games\\never-installed-webview', cleanLocalData: true },
    });

    assert.equal(answer.message.value.ok, true, answer.message.value.message);
    assert.equal(existsSync(profileFile), true, 'the open window keeps its profile');
    // The newest script is this uninstall's (the file name carries a process id, which Wine reuses).
    const [script] = readdirSync(temp)
      .filter((name) => name.startsWith('TessalyCleanup-'))
      .sort((a, b) => statSync(path.join(temp, b)).mtimeMs - statSync(path.join(temp, a)).mtimeMs);
    assert.ok(script, 'the final cleanup script was written');
    const text = readFileSync(path.join(temp, script), 'utf8');
    rmSync(path.join(temp, script));
    const deletePaths = text.match(/\$deletePaths = @\(\n {2}([\s\S]*?)\n\)\n/)[1]
      .split(',\r\n  ')
      .map((quoted) => quoted.slice(1, -1).replaceAll("''", "'"));
    assert.ok(deletePaths.includes(userDataFolder), `${userDataFolder} in ${deletePaths.join(', ')}`);
  }));
