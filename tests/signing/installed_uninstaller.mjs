// The signed stdio installer installs under Wine, and the uninstaller it
// places in the install directory is the signed uninstaller of the build, byte
// for byte, accepted by `osslsigncode verify` against the signing certificate.
//
//   node installed_uninstaller.mjs WORK_DIR CA_FILE
// with TESSALY_STDIO_EXE naming the signed installer and
// TESSALY_STDIO_UNINSTALLER_EXE the signed uninstaller it carries. Exits 77 (skipped) when
// the installer in this build has no install procedure yet.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { StdioHost, stdioUninstallerExe } from '../e2e/stdio_host.js';

const [workDir, caFile] = process.argv.slice(2);
const uninstallKey = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox';
const notAvailable = 'The install procedure is not available in this build';

// Wine's drive Z: is the Unix root.
const windowsPath = (unixPath) => `Z:${unixPath.replaceAll('/', '\\')}`;

const installRoot = join(workDir, 'install');
const installDir = join(installRoot, 'CorvelDemoBox');
rmSync(installRoot, { recursive: true, force: true });
mkdirSync(installRoot, { recursive: true });

const host = new StdioHost();
let answer;
try {
  answer = await host.invoke('installer_install', {
    options: {
      installDir: windowsPath(installDir),
      createDesktopShortcut: false,
      createStartMenuShortcut: false,
      runAfterInstall: false,
    },
  }, 120_000); // reg.exe alone can take many seconds on a busy machine
} finally {
  await host.close();
}

try {
  if (answer.ok && answer.value.ok === false && answer.value.message === notAvailable) {
    console.log(`skipped: ${notAvailable}`);
    process.exit(77);
  }
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.value.ok, true, JSON.stringify(answer));

  const uninstaller = join(installDir, '卸载 Tessaly.exe');
  assert.ok(readFileSync(uninstaller).equals(readFileSync(stdioUninstallerExe)), 'the placed uninstaller is the signed uninstaller');
  execFileSync('osslsigncode', ['verify', '-CAfile', caFile, '-in', uninstaller], { stdio: 'pipe' });
  console.log('ok: the placed uninstaller verifies against the signing certificate');
} finally {
  rmSync(installRoot, { recursive: true, force: true });
  try {
    execFileSync('wine', ['reg.exe', 'delete', uninstallKey, '/f'], { stdio: 'ignore' });
  } catch { /* no entry was written */ }
}
