// Shared fixture for the page tests: serves ui/ on 127.0.0.1, runs Debian's
// Chromium through playwright-core and injects a fake host as
// window.chrome.webview that records every message and answers as told.
import { after, before } from 'node:test';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const REPO_ROOT = fileURLToPath(new URL('../../', import.meta.url));
const UI_DIR = join(REPO_ROOT, 'ui');
const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

export const DEFAULT_DIR = 'C:\\Users\\player\\AppData\\Local\\Programs\\CorvelDemoBox';
export const EXISTING_DIR = 'D:\\Games\\CorvelDemoBox';

export function installerState(overrides = {}) {
  return {
    mode: 'install',
    appName: 'Tessaly',
    version: '1.0.0',
    defaultInstallDir: DEFAULT_DIR,
    existingInstallDir: null,
    ...overrides,
  };
}

// Controls that a running command disables, and only those.
export const BUSY_CONTROLS = [
  'browseBtn', 'cancelInstallBtn', 'cancelUninstallBtn', 'cleanLocalData', 'desktopShortcut',
  'installBtn', 'installDirInput', 'runAfterInstall', 'startShortcut', 'uninstallBtn',
];

let browser;
let server;
let baseUrl;

/** Starts the file server and the browser once per test file. */
export function useBrowser() {
  before(async () => {
    server = createServer(async (req, res) => {
      const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
      const file = join(UI_DIR, path === '/' ? 'index.html' : path);
      try {
        if (!file.startsWith(UI_DIR)) throw new Error('outside ui/');
        const body = await readFile(file);
        res.writeHead(200, { 'content-type': MIME[extname(file)] ?? 'application/octet-stream' });
        res.end(body);
      } catch {
        res.writeHead(404).end();
      }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    baseUrl = `http://127.0.0.1:${server.address().port}`;
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
  });
  after(async () => {
    await browser?.close();
    await new Promise((resolve) => server.close(resolve));
  });
}

// Runs in the page before its own script. `auto` maps a command or dialog name
// to the answer fields ({ ok, value } or { ok, error }) sent back at once.
function fakeHost({ auto, withHost }) {
  if (!withHost) return;
  const listeners = new Set();
  const host = {
    sent: [],
    answered: new Set(),
    auto,
    deliver(data) {
      if (data.kind === 'answer') host.answered.add(data.id);
      for (const listener of [...listeners]) listener({ data });
    },
  };
  window.__host = host;
  window.chrome = window.chrome ?? {};
  window.chrome.webview = {
    postMessage(message) {
      // Recorded as it would cross the wire: plain JSON, keys in the page's order.
      const json = JSON.stringify(message);
      host.sent.push({ json, message: JSON.parse(json) });
      const name = message.cmd ?? message.dialog;
      if (Object.hasOwn(host.auto, name)) {
        queueMicrotask(() => host.deliver({ kind: 'answer', id: message.id, ...host.auto[name] }));
      }
    },
    addEventListener(type, listener) {
      if (type === 'message') listeners.add(listener);
    },
    removeEventListener(type, listener) {
      listeners.delete(listener);
    },
  };
}

export async function until(check, what, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 15));
  }
}

/**
 * Opens the page with a fake host. By default the state is answered at once with
 * `state`; pass `state: null` to leave installer_get_state unanswered.
 */
export async function openInstaller({ state = installerState(), auto = {}, clock = false, withHost = true } = {}) {
  const context = await browser.newContext({ viewport: { width: 920, height: 600 } });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  const answers = { ...auto };
  if (state) answers.installer_get_state = { ok: true, value: state };
  await page.addInitScript(fakeHost, { auto: answers, withHost });
  if (clock) await page.clock.install({ time: new Date('2025-01-01T00:00:00Z') });
  await page.goto(`${baseUrl}/index.html`);
  await page.waitForFunction(() => document.readyState === 'complete');
  return new Installer(page, context, requests, errors);
}

export class Installer {
  constructor(page, context, requests, errors) {
    this.page = page;
    this.context = context;
    this.requests = requests;
    this.errors = errors;
  }

  close() {
    return this.context.close();
  }

  /** Every message the page has sent, in order. */
  sent() {
    return this.page.evaluate(() => window.__host.sent.map((entry) => entry.message));
  }

  /** The raw JSON text of every message the page has sent. */
  sentJson() {
    return this.page.evaluate(() => window.__host.sent.map((entry) => entry.json));
  }

  /** Messages naming this command or dialog. */
  async sentFor(name) {
    return (await this.sent()).filter((m) => (m.cmd ?? m.dialog) === name);
  }

  /** Waits for an unanswered message naming this command or dialog. */
  request(name) {
    return until(() => this.page.evaluate((name) => window.__host.sent
      .map((entry) => entry.message)
      .find((m) => (m.cmd ?? m.dialog) === name && !window.__host.answered.has(m.id)), name), `a ${name} message`);
  }

  answer(message, value) {
    return this.deliver({ kind: 'answer', id: message.id, ok: true, value });
  }

  fail(message, error) {
    return this.deliver({ kind: 'answer', id: message.id, ok: false, error });
  }

  progress(payload) {
    return this.deliver({ kind: 'event', event: 'installer:progress', payload });
  }

  async deliver(data) {
    await this.page.evaluate((data) => window.__host.deliver(data), data);
  }

  /** Answers the next message naming this command or dialog. */
  async answerNext(name, value) {
    await this.answer(await this.request(name), value);
  }

  text(id) {
    return this.page.locator(`#${id}`).textContent();
  }

  /** Ids of the visible panels and the highlighted steps. */
  screen() {
    return this.page.evaluate(() => ({
      panels: ['installView', 'uninstallView', 'progressView', 'doneView']
        .filter((id) => getComputedStyle(document.getElementById(id)).display !== 'none'),
      steps: [...document.querySelectorAll('#stepList .active')].map((el) => el.dataset.step),
    }));
  }

  async waitForPanel(id) {
    await until(async () => (await this.screen()).panels.join() === id, `panel ${id}`);
  }

  /** Ids of every disabled control in the document, sorted. */
  disabledControls() {
    return this.page.evaluate(() => [...document.querySelectorAll(':disabled')].map((el) => el.id).sort());
  }

  /** The result screen as the user reads it. */
  result() {
    return this.page.evaluate(() => ({
      title: document.getElementById('doneTitle').textContent,
      text: document.getElementById('doneText').textContent,
      failure: document.getElementById('doneMark').classList.contains('failure'),
      icon: document.querySelector('#doneMarkIcon path').getAttribute('d'),
    }));
  }

  progressView() {
    return this.page.evaluate(() => ({
      title: document.getElementById('progressTitle').textContent,
      text: document.getElementById('progressText').textContent,
      number: document.getElementById('progressNumber').textContent,
      width: document.getElementById('progressFill').style.width,
    }));
  }

  click(id) {
    return this.page.locator(`#${id}`).click();
  }
}

export const TICK = 'm15 29 9 9 18-21';
export const CROSS = 'M18 18l20 20M38 18 18 38';
