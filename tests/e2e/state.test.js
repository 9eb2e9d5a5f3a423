// The installer state and the picked-folder resolution through the stdio shell,
// with the uninstall entry written through the registry API by a helper.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { StdioHost } from './stdio_host.js';

// Keys below HKEY_CURRENT_USER through the registry API (reg.exe sometimes
// fails to start under Wine); a failure carries the helper's own output.
function registryValues(args) {
  return execFileSync('wine', [join(process.env.TESSALY_HELPER_DIR, 'registry_values.exe'), ...args],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}
const uninstallKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelDemoBox';

const registry = {
  clear() {
    registryValues(['delete', uninstallKey]);
  },
  set(value, type = 'REG_SZ') {
    registryValues(['set', uninstallKey, 'InstallLocation', value, ...(type === 'REG_SZ' ? [] : [type])]);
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
  return JSON.parse(registryValues(['query', 'Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders']))['Local AppData'];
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
