// Drives tessaly-setup-stdio.exe under Wine: writes channel messages to its
// standard input and reads its answers, events and other lines back.
import { createInterface } from 'node:readline';
import { spawnOwned } from './owned_processes.js';

export const stdioExe = process.env.TESSALY_STDIO_EXE;
// The uninstaller that the stdio installer carries and places: the same shell without the payload.
export const stdioUninstallerExe = process.env.TESSALY_STDIO_UNINSTALLER_EXE;

// How long a start may take to say it is ready. Now and then Wine starts a
// program that never runs a line of it: such a start is made once more.
const readyTimeoutMs = 20000;
const startAttempts = 2;

// The exit code of a window closed before an install or uninstall completed (a
// cancel, 1602), as a Unix parent of Wine sees it: its low eight bits.
export const CANCELLED = 1602 & 0xff;

export class StdioHost {
  // `exe` is another build or copy of the stdio shell, such as an installed uninstaller.
  constructor(args = [], env = {}, exe = stdioExe) {
    this.command = [exe, ...args];
    this.env = { ...process.env, ...env };
    this.lines = [];
    this.waiters = [];
    this.lineListeners = [];
    this.nextId = 1;
    // Input waits here until the program has said it is ready, so that a second
    // start gets all of it.
    this.pending = [];
    this.inputEnded = false;
    this.ready = false;
    this.exited = new Promise((resolve) => { this.resolveExited = resolve; });
    this.start(1);
  }

  start(attempt) {
    const child = spawnOwned('wine', this.command, { env: this.env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.child = child;
    this.stderr = '';
    // Set once the program has ended and its output has been read to the end:
    // a waiter whose line can no longer come then fails at once, not at its time limit.
    this.exitStatus = null;
    // The program may be gone before all its input is written (a window closed, a kill).
    child.stdin.on('error', () => {});
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => { this.stderr += text; });
    const current = () => this.child === child;
    child.on('exit', (code) => { if (current()) this.resolveExited(code); });
    child.on('close', (code, signal) => {
      if (!current()) return;
      if (!this.ready && attempt < startAttempts) {
        this.restartIfSilent(child, attempt, `ended with ${signal ?? code}`);
        return;
      }
      this.exitStatus = signal ?? code;
      this.waiters = this.waiters.filter((w) => !w());
    });
    createInterface({ input: child.stdout }).on('line', (line) => {
      if (!current()) return;
      this.lines.push(line);
      if (!this.ready) this.becomeReady();
      this.waiters = this.waiters.filter((w) => !w());
      for (const listener of this.lineListeners) listener(line);
    });
    if (attempt < startAttempts) {
      const timer = setTimeout(() => this.restartIfSilent(child, attempt, 'no first line'), readyTimeoutMs);
      child.on('close', () => clearTimeout(timer));
    }
  }

  // The start wrote nothing at all: ends it, says so, and starts the program again.
  restartIfSilent(child, attempt, why) {
    if (this.ready || this.child !== child) return;
    process.stderr.write(`stdio host: ${this.command.join(' ')}: ${why} and nothing written `
      + `(standard error: ${JSON.stringify(this.stderr)}); starting it again\n`);
    this.child = null;
    child.kill('SIGKILL');
    this.start(attempt + 1);
  }

  becomeReady() {
    this.ready = true;
    for (const chunk of this.pending) this.child.stdin.write(chunk);
    this.pending = [];
    if (this.inputEnded) this.child.stdin.end();
  }

  /** Writes raw bytes (a Buffer or a string) to the program's standard input. */
  write(chunk) {
    if (this.ready) this.child.stdin.write(chunk);
    else this.pending.push(chunk);
  }

  send(message) {
    this.write((typeof message === 'string' ? message : JSON.stringify(message)) + '\n');
  }

  // Resolves with the first line (parsed) that matches, waiting up to the limit
  // or until the program has ended without writing it.
  waitFor(match, timeoutMs = 20000) {
    return new Promise((resolve, reject) => {
      const fail = (why) => reject(new Error(`${why}; got:\n${this.lines.join('\n')}\nstandard error:\n${this.stderr}`));
      const check = () => {
        const line = this.lines.find((l) => match(JSON.parse(l)));
        if (line !== undefined) resolve(JSON.parse(line));
        else if (this.exitStatus !== null) fail(`no matching line before the program ended (${this.exitStatus})`);
        return line !== undefined || this.exitStatus !== null;
      };
      if (check()) return;
      // A second start gets its own time.
      const limit = this.ready ? timeoutMs : timeoutMs + readyTimeoutMs;
      const timer = setTimeout(() => fail(`no matching line within ${limit} ms`), limit);
      this.waiters.push(() => (check() ? (clearTimeout(timer), true) : false));
    });
  }

  /** Calls `listener` with every later line of output, as text. */
  onLine(listener) {
    this.lineListeners.push(listener);
  }

  async invoke(cmd, args = {}, timeoutMs = undefined) {
    const id = this.nextId++;
    this.send({ kind: 'invoke', id, cmd, args });
    return this.waitFor((m) => m.kind === 'answer' && m.id === id, timeoutMs);
  }

  /** Ends the program's input, as closing its window does. */
  endInput() {
    this.inputEnded = true;
    if (this.ready) this.child.stdin.end();
  }

  async close() {
    this.endInput();
    return this.exited;
  }
}
