// The installer state and the picked-folder resolution through the stdio shell,
// with the uninstall entry written by the real reg.exe.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

import { StdioHost } from './stdio_host.js';

// Runs a Wine tool; a failure carries the tool's own output. Setting up the
// registry through reg.exe failed once without a word in a full run (and never
// on its own), so a failed setup step is tried a second time before it counts.
function wine(args) {
  const run = () => execFileSync('wine', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  try {
    return run();
  } catch (first) {
    try {
      return run();
    } catch (second) {
      second.message += `\nfirst try: ${first.stdout ?? ''}${first.stderr ?? ''}\nsecond try: ${second.stdout ?? ''}${second.stderr ?? ''}`;
      throw second;
    }
  }
}
const uninstallKey = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox';

const registry = {
  clear() {
    try { wine(['reg.exe', 'delete', uninstallKey, '/f']); } catch { /* no entry yet */ }
  },
  set(value, type = 'REG_SZ') {
    wine(['reg.exe', 'add', uninstallKey, '/v', 'InstallLocation', '/t', type, '/d', value, '/f']);
  },
};

async function state(args = []) {
  const host = new StdioHost(args);
  const answer = await host.invoke('installer_get_state');
  await host.close();
  assert.equal(answer.ok, true);
  return answer.value;
}

function localAppData() {
  const out = wine(['reg.exe', 'query', 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders', '/v', 'Local AppData']);
  return out.match(/REG_SZ\s+(.*\S)/)[1];
}

after(() => registry.clear());

test('the registered install location is the existing and proposed directory', async () => {
  const fallback = `${localAppData()}\\Programs\\CorvelDemoBox`;
  const cases = [
    { stored: null, existing: null },
    { stored: 'D:\\Apps\\CorvelDemoBox', existing: 'D:\\Apps\\CorvelDemoBox' },
    { stored: 'D:\\Apps\\CorvelDemoBox   ', existing: 'D:\\Apps\\CorvelDemoBox' },
    { stored: '\t D:\\My Games\\游戏\u3000', existing: 'D:\\My Games\\游戏' },
    { stored: '   ', existing: null },
    { stored: 'D:\\Expand', type: 'REG_EXPAND_SZ', existing: null },
  ];
  for (const c of cases) {
    registry.clear();
    if (c.stored !== null) registry.set(c.stored, c.type);
    for (const mode of ['install', 'uninstall']) {
      const value = await state(mode === 'uninstall' ? ['--uninstall'] : []);
      assert.deepEqual(value, {
        mode, appName: 'Tessaly', version: '1.0.0',
        defaultInstallDir: c.existing ?? fallback, existingInstallDir: c.existing,
      }, `stored ${JSON.stringify(c.stored)}`);
    }
  }
});

test('--install-dir wins over the registered location', async () => {
  registry.clear();
  registry.set('D:\\Registered');
  for (const [args, dir] of [[['--install-dir', 'F:\\Given'], 'F:\\Given'], [['--uninstall', '--install-dir', ''], '']]) {
    const value = await state(args);
    assert.equal(value.existingInstallDir, dir);
    assert.equal(value.defaultInstallDir, dir);
  }
});

test('resolves picked folders into install directories', async () => {
  const host = new StdioHost();
  const cases = [
    ['D:\\Games', { ok: true, value: 'D:\\Games\\CorvelDemoBox' }],
    ['D:/Games/corveldemobox/', { ok: true, value: 'D:\\Games\\corveldemobox' }],
    ['D:\\A\\..', { ok: true, value: 'D:\\CorvelDemoBox' }],
    ['Games', { ok: false, error: 'Install path must be absolute' }],
    ['D:Games', { ok: false, error: 'Install path must be absolute' }],
    ['C:\\..', { ok: false, error: 'Install path escapes its drive root' }],
  ];
  for (const [selectedDir, expected] of cases) {
    const { kind, id, ...answer } = await host.invoke('installer_resolve_selected_dir', { selectedDir });
    assert.deepEqual(answer, expected, selectedDir);
  }
  await host.close();
});
