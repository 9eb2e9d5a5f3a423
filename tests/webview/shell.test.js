// Tessaly-Setup.exe under Wine. The window shell, dispatcher and loader are the
// product's own; only the WebView2 runtime is a test double, which records what
// the shell asks of it and plays the page's side on our commands.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';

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

// The shell in the prefix with Wine's null display driver, on the runtime double.
class Shell {
  constructor() {
    this.child = spawn('wine', [exe], {
      env: {
        ...process.env,
        WINEPREFIX: process.env.TESSALY_DISPLAY_WINEPREFIX,
        WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: runtimeFolder,
      },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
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
}

async function withShell(body) {
  const shell = new Shell();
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

test('the web view is set up before the page is loaded from the virtual host', () =>
  withShell(async (shell) => {
    const kinds = shell.records.map((r) => r.kind);
    const environment = shell.records.find((r) => r.kind === 'environment');
    // A fixed-version runtime folder, and the web view's data in the temporary directory.
    assert.equal(environment.runtimeType, 1);
    assert.match(environment.userDataFolder, /^C:\\users\\[^\\]+\\Temp\\TessalySetup$/i);

    const settings = Object.fromEntries(
      shell.records.filter((r) => r.kind === 'setting').map((r) => [r.name, r.value]),
    );
    assert.deepEqual(settings, {
      IsScriptEnabled: true,
      IsWebMessageEnabled: true,
      IsZoomControlEnabled: false,
      AreDevToolsEnabled: false,
      IsGeneralAutofillEnabled: true,
      IsNonClientRegionSupportEnabled: true,
      AllowExternalDrop: false,
    });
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
    const assets = [
      ['/index.html', 'index.html', 'text/html'],
      ['/assets/index-CgnLk3Gz.js', 'assets/index-CgnLk3Gz.js', 'text/javascript'],
      ['/assets/index-CRYBusP6.css', 'assets/index-CRYBusP6.css', 'text/css'],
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

test('installer_minimize minimises the window, and installer_close ends the process with code 0', async () => {
  const shell = new Shell();
  try {
    await shell.started();
    const answer = await shell.invoke(1, 'installer_minimize');
    assert.deepEqual(answer.message, { kind: 'answer', id: 1, ok: true, value: null });
    assert.equal((await shell.window()).minimized, true);

    await shell.post({ kind: 'invoke', id: 2, cmd: 'installer_close', args: {} });
    assert.equal(await shell.exited, 0);
  } finally {
    shell.kill();
  }
});

test('a close request from the system ends the process with code 0', async () => {
  const shell = new Shell();
  try {
    await shell.started();
    shell.command({ do: 'close' });
    assert.equal(await shell.exited, 0);
  } finally {
    shell.kill();
  }
});

test('without a WebView2 runtime the shell says so and start-up fails with code 101', async () => {
  // The plain prefix: no runtime, and a message box that returns at once.
  const env = { ...process.env, WINEPREFIX: process.env.TESSALY_PLAIN_WINEPREFIX };
  delete env.WEBVIEW2_BROWSER_EXECUTABLE_FOLDER;
  const child = spawn('wine', [exe], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const code = await new Promise((resolve) => child.on('exit', resolve));
  assert.equal(code, 101);
  assert.equal(stderr, 'error while running installer: the Microsoft Edge WebView2 Runtime is not installed\n');
});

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
