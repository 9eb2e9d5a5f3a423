// Runs the installer as a whole: tessaly-setup-stdio.exe under Wine as the
// back-end, and the page, unchanged, in Chromium. An injected
// window.chrome.webview relays the page's messages to the exe and the exe's
// answers and events back; the page's files come from the exe's `asset`
// messages; `dialog` messages are answered here, as the window's owner would.
// Used by the end-to-end tests and by the preview.
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { StdioHost } from '../e2e/stdio_host.js';

// playwright-core is installed with the page tests.
const require = createRequire(new URL('../page/package.json', import.meta.url));
const { chromium } = require('playwright-core');

export const ORIGIN = 'http://tessaly.localhost';
const CHROMIUM = '/usr/bin/chromium';
const WINDOW = { width: 920, height: 600 };
const BROWSER_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

/**
 * Headless Chromium in which every installer window is a fresh 920 × 600 page of
 * its own. Returns what Relay.open takes as `browser`.
 */
export async function launchBrowser() {
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: BROWSER_ARGS });
  return {
    async openWindow() {
      const context = await browser.newContext({ viewport: WINDOW });
      return { context, page: await context.newPage() };
    },
    close: () => browser.close(),
  };
}

/**
 * One Chromium app window on the display (no tabs, no address bar) whose page
 * is 920 × 600, for a person to use. `profileDir` is the browser's profile
 * folder, `display` the X display to open it on. Returns what Relay.open takes
 * as `browser`.
 */
export async function launchAppWindow({ profileDir, display = process.env.DISPLAY }) {
  // The page is Chinese and the browser is not: without this, Chromium offers to translate it.
  mkdirSync(join(profileDir, 'Default'), { recursive: true });
  writeFileSync(join(profileDir, 'Default', 'Preferences'), JSON.stringify({ translate: { enabled: false } }));
  // --app wants a page of its own to open (about:blank opens a window with tabs);
  // --test-type keeps the bar about --no-sandbox away.
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: CHROMIUM, headless: false, viewport: null,
    env: display ? { ...process.env, DISPLAY: display } : process.env,
    ignoreDefaultArgs: ['--enable-automation'],
    args: [...BROWSER_ARGS, '--test-type', '--app=data:text/html,', `--window-size=${WINDOW.width},${WINDOW.height}`],
  });
  const page = context.pages()[0] ?? await context.newPage();
  await fitWindowToPage(context, page);
  return {
    openWindow: async () => ({ context, page }),
    close: () => context.close(),
  };
}

// The window's frame takes part of --window-size: grow the window by it.
async function fitWindowToPage(context, page) {
  const frame = await page.evaluate(() => ({
    width: window.outerWidth - window.innerWidth, height: window.outerHeight - window.innerHeight,
  }));
  await setWindowBounds(context, page, { width: WINDOW.width + frame.width, height: WINDOW.height + frame.height });
}

/** Sets the size or state (`windowState: 'minimized'`) of the browser window that shows the page. */
export async function setWindowBounds(context, page, bounds) {
  const session = await context.newCDPSession(page);
  const { windowId } = await session.send('Browser.getWindowForTarget');
  await session.send('Browser.setWindowBounds', { windowId, bounds });
  await session.detach();
}

// Runs in the page before its own script: the WebView2 page API, relayed.
// postMessage sends the object as JSON, as WebView2 does.
function installWebview() {
  const listeners = new Set();
  window.__relayDeliver = (data) => {
    for (const listener of [...listeners]) listener({ data });
  };
  window.chrome = window.chrome ?? {};
  window.chrome.webview = {
    postMessage(message) {
      window.__relayPost(JSON.stringify(message));
    },
    addEventListener(type, listener) {
      if (type === 'message') listeners.add(listener);
    },
    removeEventListener(type, listener) {
      listeners.delete(listener);
    },
  };
}

/**
 * One installer window: the exe and the page that talks to it. `browser` is
 * what launchBrowser or launchAppWindow returns.
 *
 * `dialogs` maps a dialog name (`pickFolder`, `confirm`) to an async function of
 * the page's message and the relay that answers the dialog's value.
 * `onWindow` is called with every `window` message of the exe (minimise).
 */
export class Relay {
  static async open({ browser, exe, args = [], env = {}, dialogs = {}, onWindow = () => {} }) {
    const relay = new Relay(browser, dialogs, onWindow);
    await relay.start(exe, args, env);
    return relay;
  }

  constructor(browser, dialogs, onWindow) {
    this.browser = browser;
    this.dialogs = dialogs;
    this.onWindow = onWindow;
    this.traffic = []; // { from: 'page' | 'exe' | 'relay', message, at }
    this.problems = []; // what the exe or the relay could not take
    this.windowClosed = false;
    this.pendingAssets = new Map();
    this.nextAssetId = 1;
    this.delivery = Promise.resolve();
  }

  async start(exe, args, env) {
    this.host = new StdioHost(args, env, exe);
    this.host.onLine((line) => this.fromExe(line));
    this.exitCode = this.host.exited.then((code) => {
      this.exitedAt = Date.now();
      this.closeWindow(); // the process ended: so does its window
      return code;
    });
    await this.host.waitFor((m) => m.kind === 'ready', 60000);

    ({ context: this.context, page: this.page } = await this.browser.openWindow());
    // Set up before the page loads: the relay, the page API and the page's files.
    await this.context.exposeFunction('__relayPost', (json) => this.fromPage(json));
    await this.context.addInitScript(installWebview);
    await this.context.route(`${ORIGIN}/**`, (route) => this.serveAsset(route));
    this.pageErrors = [];
    this.page.on('pageerror', (error) => this.pageErrors.push(error));
    // The person closed the window: the exe sees the end of its input.
    this.page.on('close', () => this.endInput());
    await this.page.goto(`${ORIGIN}/index.html`);
  }

  record(from, message) {
    this.traffic.push({ from, message, at: Date.now() });
  }

  // A page file, asked of the exe.
  async serveAsset(route) {
    const id = this.nextAssetId++;
    const path = new URL(route.request().url()).pathname;
    const reply = new Promise((resolve) => this.pendingAssets.set(id, resolve));
    this.host.send({ kind: 'asset', id, path });
    const asset = await reply;
    if (asset.status !== 200) {
      this.problems.push(`asset ${path}: status ${asset.status}`);
      await route.fulfill({ status: asset.status });
      return;
    }
    await route.fulfill({ status: 200, contentType: asset.mime, body: Buffer.from(asset.base64, 'base64') });
  }

  fromPage(json) {
    const message = JSON.parse(json);
    this.record('page', message);
    if (message.kind === 'dialog') {
      this.answerDialog(message);
    } else {
      this.host.send(json); // passed on as the page wrote it
    }
  }

  async answerDialog(message) {
    const show = this.dialogs[message.dialog];
    let answer;
    try {
      if (!show) throw new Error(`no ${message.dialog} dialog in this window`);
      answer = { kind: 'answer', id: message.id, ok: true, value: (await show(message, this)) ?? null };
    } catch (error) {
      answer = { kind: 'answer', id: message.id, ok: false, error: String(error.message ?? error) };
    }
    this.record('relay', answer);
    this.deliver(answer);
  }

  fromExe(line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      this.problems.push(`exe wrote a line that is not JSON: ${line}`);
      return;
    }
    if (message.kind === 'asset') {
      this.pendingAssets.get(message.id)?.(message);
      this.pendingAssets.delete(message.id);
      return;
    }
    this.record('exe', message);
    if (message.kind === 'answer' || message.kind === 'event') this.deliver(message);
    else if (message.kind === 'window') this.onWindow(message, this);
    else if (message.kind !== 'ready') this.problems.push(`exe: ${line}`);
  }

  // Messages reach the page one after another, in the order the exe wrote them.
  deliver(message) {
    this.delivery = this.delivery
      .then(async () => {
        await this.page.evaluate((data) => window.__relayDeliver(data), message);
        await this.holdIfAsked(message);
      })
      .catch(() => {}); // the window is already closed
  }

  /**
   * Holds back every message that follows the first delivered one that matches,
   * until release() is called: the page stays on that screen however fast the
   * exe goes on. `reached` resolves once the matching message is on the page.
   */
  holdAfter(match) {
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    const reached = new Promise((resolve) => { this.hold = { match, released, reached: resolve }; });
    return { reached, release };
  }

  async holdIfAsked(message) {
    if (!this.hold?.match(message)) return;
    const { released, reached } = this.hold;
    this.hold = null;
    reached();
    await released;
  }

  endInput() {
    this.host.endInput();
  }

  /** Closes the window; the exe sees the end of its input, as when a person closes it. */
  async closeWindow() {
    if (this.windowClosed) return;
    this.windowClosed = true;
    await this.context?.close().catch(() => {});
    this.endInput();
  }

  /**
   * Clicks a button that closes the window: the exe ends and its window closes,
   * possibly before the click itself has returned, which is then no failure.
   */
  async clickToClose(selector) {
    try {
      await this.page.click(selector, { noWaitAfter: true });
    } catch (error) {
      if (!this.windowClosed && !this.page.isClosed()) throw error;
    }
  }

  /** Messages one side sent, optionally only those that match. */
  sent(from, match = () => true) {
    return this.traffic.filter((t) => t.from === from && match(t.message)).map((t) => t.message);
  }

  /** Waits until a message from one side matches; resolves with its traffic entry. */
  async waitForMessage(from, match, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const entry = this.traffic.find((t) => t.from === from && match(t.message));
      if (entry) return entry;
      if (Date.now() > deadline) {
        throw new Error(`no matching message from ${from}; traffic:\n${this.traffic.map((t) => JSON.stringify(t)).join('\n')}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  /** The answer the exe gave to the page's invocation of `cmd`. */
  async answerTo(cmd, timeoutMs) {
    const { message: call } = await this.waitForMessage('page', (m) => m.kind === 'invoke' && m.cmd === cmd, timeoutMs);
    return (await this.waitForMessage('exe', (m) => m.kind === 'answer' && m.id === call.id, timeoutMs)).message;
  }
}
