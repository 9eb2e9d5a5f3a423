// Child processes that end with the test that started them.
import { spawn } from 'node:child_process';
import { afterEach } from 'node:test';

// Every child a test starts through `spawnOwned` is ended after that test,
// whether it passed, failed or threw: a stdio shell left waiting on its
// standard input would otherwise keep the test file's process alive for ever.
const owned = new Set();

/** Starts a child process that is killed after the current test if it still runs. */
export function spawnOwned(command, args, options) {
  const child = spawn(command, args, options);
  owned.add(child);
  child.on('exit', () => owned.delete(child));
  return child;
}

afterEach(async () => {
  const running = [...owned].filter((child) => child.exitCode === null && child.signalCode === null);
  await Promise.all(running.map((child) => new Promise((resolve) => {
    child.once('exit', resolve);
    child.kill('SIGKILL');
  })));
  owned.clear();
});
