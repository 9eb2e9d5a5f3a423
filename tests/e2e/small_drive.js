// A tmpfs of a chosen size mapped as drive T: of a Wine prefix, for tests of a
// drive too small for the product or one that fills up during an install.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';

/**
 * Runs `work(mount)` with a tmpfs of `sizeKb` KB as drive T: of the prefix, then
 * unmaps and unmounts it whatever happened. Mounting needs root: without it the
 * test is skipped and says why.
 */
export async function onSmallDrive(t, prefix, sizeKb, work) {
  const mount = mkdtempSync('/tmp/tessaly-small-drive-');
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${sizeKb}k`, 'tessaly-small-drive', mount], { stdio: 'pipe' });
  } catch (error) {
    rmSync(mount, { recursive: true, force: true });
    t.skip(`cannot mount a small tmpfs (needs root and mount): ${String(error.stderr || error.message).trim()}`);
    return;
  }
  const drive = join(prefix, 'dosdevices', 't:');
  try {
    rmSync(drive, { force: true });
    symlinkSync(mount, drive);
    await work(mount);
  } finally {
    rmSync(drive, { force: true });
    execFileSync('umount', [mount]);
    rmSync(mount, { recursive: true, force: true });
  }
}
