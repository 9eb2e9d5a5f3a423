// Drives tessaly-setup-stdio.exe under Wine: writes channel messages to its
// standard input and reads its answers, events and other lines back.
import { createInterface } from 'node:readline';
import { spawnOwned } from './owned_processes.js';

export const stdioExe = process.env.TESSALY_STDIO_EXE;
// The uninstaller that the stdio installer carries and places: the same shell without the payload.
export const stdioUninstallerExe = process.env.TESSALY_STDIO_UNINSTALLER_EXE;

export class StdioHost {
  // `exe` is another build or copy of the stdio shell, such as an installed uninstaller.
  constructor(args = [], env = {}, exe = stdioExe) {
    this.child = spawnOwned('wine', [exe, ...args], {
      env: { ...process.env, ...env },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.stderr = '';
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (text) => { this.stderr += text; });
    this.lines = [];
    this.waiters = [];
    this.lineListeners = [];
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => resolve(code)));
    // Set once the program has ended and its output has been read to the end:
    // a waiter whose line can no longer come then fails at once, not at its time limit.
    this.exitStatus = null;
    this.child.on('close', (code, signal) => {
      this.exitStatus = signal ?? code;
      this.waiters = this.waiters.filter((w) => !w());
    });
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      this.lines.push(line);
      this.waiters = this.waiters.filter((w) => !w());
      for (const listener of this.lineListeners) listener(line);
    });
    this.nextId = 1;
  }

  send(message) {
    this.child.stdin.write((typeof message === 'string' ? message : JSON.stringify(message)) + '\n');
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
      const timer = setTimeout(() => fail(`no matching line within ${timeoutMs} ms`), timeoutMs);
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

  async close() {
    this.child.stdin.end();
    return this.exited;
  }
}
