// The stand-in shell seen from outside: the channel protocol on standard
// input and output, launch options, argument errors and the exit codes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { CANCELLED, StdioHost } from './stdio_host.js';

const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));


test('says ready first, then answers the state for each set of launch options', async () => {
  const cases = [
    { args: ['--uninstall', '--install-dir', 'E:\\X'], mode: 'uninstall', dir: 'E:\\X' },
    { args: ['--install-dir', '--uninstall'], mode: 'uninstall', dir: '--uninstall' },
    { args: ['--install-dir', 'C:\\A', '--install-dir', 'C:\\B'], mode: 'install', dir: 'C:\\A' },
    { args: ['--install-dir', 'C:\\My Games\\Box'], mode: 'install', dir: 'C:\\My Games\\Box' },
    { args: ['--install-dir', ''], mode: 'install', dir: '' },
    { args: ['--UNINSTALL', '--install-dir', 'C:\\A'], mode: 'install', dir: 'C:\\A' },
  ];
  for (const c of cases) {
    const host = new StdioHost(c.args);
    await host.waitFor((m) => m.kind === 'ready');
    assert.deepEqual(JSON.parse(host.lines[0]), { kind: 'ready' });
    const answer = await host.invoke('installer_get_state', { ignored: true });
    assert.equal(
      JSON.stringify(answer),
      JSON.stringify({
        kind: 'answer', id: 1, ok: true,
        value: { mode: c.mode, appName: 'Tessaly', version: '1.0.0', defaultInstallDir: c.dir, existingInstallDir: c.dir },
      }),
      `arguments ${JSON.stringify(c.args)}`,
    );
    assert.equal(await host.close(), CANCELLED);
  }
});

test('rejects argument errors and unknown commands, and resolves long commands', async () => {
  const host = new StdioHost();
  const cases = [
    ['installer_resolve_selected_dir', {},
      { ok: false, error: 'invalid args `selectedDir` for command `installer_resolve_selected_dir`: command installer_resolve_selected_dir missing required key selectedDir' }],
    ['installer_resolve_selected_dir', { selectedDir: 42 },
      { ok: false, error: 'invalid args `selectedDir` for command `installer_resolve_selected_dir`: invalid type: integer `42`, expected a string' }],
    ['installer_install', { options: { createDesktopShortcut: true, createStartMenuShortcut: true } },
      { ok: false, error: 'invalid args `options` for command `installer_install`: missing field `installDir`' }],
    ['installer_install', { options: ['C:\\G', true] },
      { ok: false, error: 'invalid args `options` for command `installer_install`: invalid length 2, expected struct InstallOptions with 4 elements' }],
    ['installer_uninstall', { options: { installDir: 'C:\\G', cleanLocalData: 'no' } },
      { ok: false, error: 'invalid args `options` for command `installer_uninstall`: invalid type: string "no", expected a boolean' }],
    ['installer_launch', {}, { ok: false, error: 'command installer_launch not found' }],
  ];
  for (const [cmd, args, expected] of cases) {
    const { kind, id, ...answer } = await host.invoke(cmd, args);
    assert.deepEqual(answer, expected, cmd);
  }

  // A failed procedure is a resolved answer with `ok` false in the value; keys
  // beside the record's own are ignored.
  const install = await host.invoke('installer_install', {
    options: { installDir: 'Games\\Box', createDesktopShortcut: true, createStartMenuShortcut: false, runAfterInstall: false, theme: 'dark' },
    unrelated: 1,
  });
  assert.deepEqual(install.value, { ok: false, message: 'Install path must be absolute' });
  assert.equal(await host.close(), CANCELLED);
});

test('malformed lines are answered with an error and never stop the channel', async () => {
  const host = new StdioHost();
  const bad = ['not json', '[1,2]', '{"id":3}', '{"kind":"telepathy"}', '{"kind":7}',
    '{"kind":"invoke","id":9}', '{"kind":"invoke","id":10,"cmd":5}', '{"kind":"asset","id":11}',
    '{"kind":"invoke","id":12,"cmd":"installer_get_state","args":"x"}', '\u00ff\u00fe'];
  for (const line of bad) host.send(line);
  host.write(Buffer.from([0xff, 0xfe, 0x0a])); // bytes that are not UTF-8
  const answer = await host.invoke('installer_get_state');
  assert.equal(answer.ok, true);

  const replies = host.lines.slice(1, -1).map((l) => JSON.parse(l));
  assert.equal(replies.length, bad.length + 1, host.lines.join('\n'));
  const errors = replies.filter((m) => m.kind === 'error');
  assert.equal(errors.length, 7);
  for (const e of errors) assert.equal(typeof e.error, 'string');
  assert.deepEqual(replies.find((m) => m.id === 9),
    { kind: 'answer', id: 9, ok: false, error: 'invalid invoke message: `cmd` must be a string' });
  assert.deepEqual(replies.find((m) => m.id === 11), { kind: 'asset', id: 11, status: 404 });
  assert.equal(replies.find((m) => m.id === 12).ok, true);
  assert.equal(await host.close(), CANCELLED);
});

test('serves the embedded page assets and nothing else', async () => {
  const host = new StdioHost();
  const assets = [
    ['/index.html', 'text/html', 'index.html'],
    ['/assets/index-CgnLk3Gz.js', 'text/javascript', 'assets/index-CgnLk3Gz.js'],
    ['/assets/index-CRYBusP6.css', 'text/css', 'assets/index-CRYBusP6.css'],
  ];
  let id = 100;
  for (const [path, mime, file] of assets) {
    host.send({ kind: 'asset', id: ++id, path });
    const reply = await host.waitFor((m) => m.kind === 'asset' && m.id === id);
    assert.equal(reply.status, 200);
    assert.equal(reply.mime, mime);
    assert.ok(Buffer.from(reply.base64, 'base64').equals(readFileSync(uiDir + file)), path);
  }
  for (const path of ['/', '/index.htm', '/../app/main.cpp', '/assets/']) {
    host.send({ kind: 'asset', id: ++id, path });
    assert.deepEqual(await host.waitFor((m) => m.kind === 'asset' && m.id === id), { kind: 'asset', id, status: 404 });
  }
  assert.equal(await host.close(), CANCELLED);
});

test('minimize asks the window, close before anything completed ends the process with the cancel code', async () => {
  const host = new StdioHost(['--uninstall']);
  const minimize = await host.invoke('installer_minimize');
  assert.deepEqual(minimize, { kind: 'answer', id: 1, ok: true, value: null });
  assert.ok(host.lines.some((l) => l === '{"kind":"window","action":"minimize"}'));

  // Long commands not yet answered when the window closes are abandoned (a
  // relative folder, refused at once, so that no uninstall outlives the test).
  for (let i = 0; i < 5; i++) host.send({ kind: 'invoke', id: 50 + i, cmd: 'installer_uninstall', args: { options: ['G', false] } });
  host.send({ kind: 'invoke', id: 99, cmd: 'installer_close', args: {} });
  host.send({ kind: 'invoke', id: 100, cmd: 'installer_get_state', args: {} });
  assert.equal(await host.exited, CANCELLED);
  assert.ok(!host.lines.some((l) => JSON.parse(l).id === 100), 'nothing is answered after close');
});

test('answers from many concurrent tasks arrive as whole lines', async () => {
  const host = new StdioHost();
  const count = 40;
  for (let i = 0; i < count; i++) {
    host.send({ kind: 'invoke', id: 1000 + i, cmd: i % 2 ? 'installer_install' : 'installer_uninstall',
      args: { options: i % 2 ? ['G', false, false, false] : ['G', false] } });
  }
  for (let i = 0; i < count; i++) await host.waitFor((m) => m.id === 1000 + i);
  for (const line of host.lines) assert.doesNotThrow(() => JSON.parse(line), line);
  assert.equal(host.lines.length, count + 1);
  assert.equal(await host.close(), CANCELLED);
});

test('hostile lines get their answer or refusal and the next line is still answered', async () => {
  const host = new StdioHost();
  const deep = '['.repeat(30000) + ']'.repeat(30000);
  host.send(`{"kind":"invoke","id":101,"cmd":"installer_resolve_selected_dir","args":{"selectedDir":${deep}}}`);
  assert.deepEqual(await host.waitFor((m) => m.id === 101),
    { kind: 'answer', id: 101, ok: false, error: 'message is nested more than 64 levels deep' });

  // JSON.stringify writes a folder name with a lone surrogate (legal on NTFS) as an escape.
  host.send(JSON.stringify({ kind: 'invoke', id: 102, cmd: 'installer_resolve_selected_dir', args: { selectedDir: 'C:\\Games\\\ud800' } }));
  assert.deepEqual(await host.waitFor((m) => m.id === 102),
    { kind: 'answer', id: 102, ok: true, value: 'C:\\Games\\\ufffd\\CorvelDemoBox' });

  // A line without an end is refused once it passes the limit, not buffered for ever.
  const chunk = 'x'.repeat(1 << 20);
  for (let i = 0; i < 6; i++) host.write(chunk);
  host.send('');
  assert.deepEqual(await host.waitFor((m) => m.kind === 'error'),
    { kind: 'error', error: 'input line is longer than 4194304 bytes' });

  const state = await host.invoke('installer_get_state');
  assert.equal(state.ok, true);
  assert.equal(host.lines.length, 5, host.lines.join('\n').slice(0, 2000));
  assert.equal(await host.close(), CANCELLED);
});
