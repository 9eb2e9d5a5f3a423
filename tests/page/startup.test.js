// Loading the page: the first request, the installer state and the panel it selects.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CROSS, DEFAULT_DIR, EXISTING_DIR, installerState, openInstaller, until, useBrowser,
} from './harness.js';

useBrowser();

test('before the state arrives the install panel shows its loading texts and nothing is busy', async () => {
  const ui = await openInstaller({ state: null });
  try {
    const request = await ui.request('installer_get_state');
    assert.deepEqual(await ui.sentJson(), [`{"kind":"invoke","id":${request.id},"cmd":"installer_get_state","args":{}}`]);
    assert.deepEqual(await ui.screen(), { panels: ['installView'], steps: ['setup'] });
    assert.equal(await ui.text('uninstallPath'), '正在读取安装目录');
    assert.equal(await ui.page.inputValue('#installDirInput'), '');
    assert.deepEqual(await ui.disabledControls(), []);
    assert.deepEqual(await ui.progressView(), { title: '正在安装', text: '正在准备', number: '0%', width: '' });
    const checked = await ui.page.$$eval('input[type=checkbox]', (boxes) => boxes.map((b) => b.checked));
    assert.deepEqual(checked, [true, true, true, true]);
    assert.equal(await ui.page.title(), 'Tessaly安装器');

    // Launched for uninstalling: the install panel gives way once the state arrives.
    await ui.answer(request, installerState({ mode: 'uninstall', existingInstallDir: EXISTING_DIR }));
    await ui.waitForPanel('uninstallView');
    assert.deepEqual((await ui.screen()).steps, ['setup']);
  } finally {
    await ui.close();
  }
});

test('the installer state fills the titles, the directory field and the uninstall path', async (t) => {
  const cases = [
    {
      name: 'install mode keeps the proposed directory in the field',
      state: { mode: 'install', existingInstallDir: EXISTING_DIR },
      panel: 'installView', title: 'Tessaly 安装', path: EXISTING_DIR,
    },
    {
      name: 'uninstall mode shows the existing installation',
      state: { mode: 'uninstall', existingInstallDir: EXISTING_DIR },
      panel: 'uninstallView', title: 'Tessaly 卸载', path: EXISTING_DIR,
    },
    {
      name: 'a null existing directory falls back to the proposed one',
      state: { mode: 'uninstall', existingInstallDir: null },
      panel: 'uninstallView', title: 'Tessaly 卸载', path: DEFAULT_DIR,
    },
    {
      name: 'an empty existing directory falls back to the proposed one',
      state: { mode: 'uninstall', existingInstallDir: '' },
      panel: 'uninstallView', title: 'Tessaly 卸载', path: DEFAULT_DIR,
    },
    {
      name: 'no directory at all',
      state: { mode: 'uninstall', existingInstallDir: null, defaultInstallDir: '' },
      panel: 'uninstallView', title: 'Tessaly 卸载', path: '未找到安装目录', field: '',
    },
    {
      name: 'an unknown mode installs; names come from the state',
      state: { mode: 'repair', appName: 'Corvel <b>Box</b>', version: '2.3.4', defaultInstallDir: 'C:\\<i>Games</i>' },
      panel: 'installView', title: 'Corvel <b>Box</b> 安装', hero: 'Corvel <b>Box</b>', version: '版本 2.3.4', path: 'C:\\<i>Games</i>',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const state = installerState(c.state);
      const ui = await openInstaller({ state });
      try {
        await ui.waitForPanel(c.panel);
        assert.deepEqual({
          title: await ui.text('windowTitle'),
          hero: await ui.text('heroTitle'),
          version: await ui.text('versionText'),
          field: await ui.page.inputValue('#installDirInput'),
          path: await ui.text('uninstallPath'),
        }, {
          title: c.title,
          hero: c.hero ?? 'Tessaly',
          version: c.version ?? '版本 1.0.0',
          field: c.field ?? state.defaultInstallDir,
          path: c.path,
        });
        // Back-end text is shown as text, never parsed as markup.
        assert.equal(await ui.page.locator('#windowTitle *, #heroTitle *, #versionText *, #uninstallPath *').count(), 0);
      } finally {
        await ui.close();
      }
    });
  }
});

test('a failed state read ends on the install failure screen', async (t) => {
  const cases = [
    { name: 'rejected with a message', reply: { ok: false, error: 'state unavailable' }, text: 'state unavailable' },
    { name: 'rejected with an empty text', reply: { ok: false, error: '' }, text: '执行过程中遇到问题，请稍后重试。' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ui = await openInstaller({ state: null, auto: { installer_get_state: c.reply } });
      try {
        await ui.waitForPanel('doneView');
        assert.deepEqual(await ui.result(), { title: '安装未完成', text: c.text, failure: true, icon: 'M18 18l20 20M38 18 18 38' });
        assert.deepEqual((await ui.screen()).steps, ['done']);
        assert.deepEqual(await ui.disabledControls(), []);
      } finally {
        await ui.close();
      }
    });
  }

  await t.test('without any host window', async () => {
    const ui = await openInstaller({ withHost: false });
    try {
      await ui.waitForPanel('doneView');
      assert.equal((await ui.result()).title, '安装未完成');
      assert.deepEqual(ui.errors, []);
    } finally {
      await ui.close();
    }
  });
});

test('answers are matched to their requests by id, in any order', async () => {
  const ui = await openInstaller({ state: null });
  try {
    const stateRequest = await ui.request('installer_get_state');
    await ui.click('browseBtn');
    const picker = await ui.request('pickFolder');
    assert.notEqual(picker.id, stateRequest.id);
    await ui.answer(picker, 'E:\\Play');
    await ui.answerNext('installer_resolve_selected_dir', 'E:\\Play\\CorvelDemoBox');
    await until(async () => (await ui.page.inputValue('#installDirInput')) === 'E:\\Play\\CorvelDemoBox', 'the resolved folder');
    // An answer to nobody changes nothing.
    await ui.answer({ id: 9999 }, installerState({ mode: 'uninstall' }));
    await ui.answer(stateRequest, installerState({ mode: 'uninstall', existingInstallDir: EXISTING_DIR }));
    await ui.waitForPanel('uninstallView');
    assert.equal(await ui.text('uninstallPath'), EXISTING_DIR);
  } finally {
    await ui.close();
  }
});

test('the page loads only its own three files', async () => {
  const ui = await openInstaller();
  try {
    await ui.waitForPanel('installView');
    const paths = ui.requests.map((url) => new URL(url).pathname).sort();
    assert.deepEqual(paths, ['/assets/index-CRYBusP6.css', '/assets/index-CgnLk3Gz.js', '/index.html']);
    const attrs = await ui.page.evaluate(() => ({
      script: [...document.querySelectorAll('script')].map((s) => [s.type, s.getAttribute('src'), s.hasAttribute('crossorigin')]),
      style: [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => [l.getAttribute('href'), l.hasAttribute('crossorigin')]),
      lang: document.documentElement.lang,
      charset: document.characterSet,
    }));
    assert.deepEqual(attrs, {
      script: [['module', './assets/index-CgnLk3Gz.js', true]],
      style: [['./assets/index-CRYBusP6.css', true]],
      lang: 'zh-CN',
      charset: 'UTF-8',
    });
  } finally {
    await ui.close();
  }
});

test('a late state never replaces a result screen', async () => {
  const ui = await openInstaller({ state: null });
  try {
    const stateRequest = await ui.request('installer_get_state');
    await ui.click('browseBtn');
    await ui.answer(await ui.request('pickFolder'), 'E:\\Play');
    const resolve = await ui.request('installer_resolve_selected_dir');
    await ui.deliver({ kind: 'answer', id: resolve.id, ok: false, error: 'Install path must be absolute' });
    await ui.waitForPanel('doneView');

    await ui.answer(stateRequest, installerState({ mode: 'uninstall', existingInstallDir: EXISTING_DIR }));
    await ui.page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.deepEqual(await ui.screen(), { panels: ['doneView'], steps: ['done'] });
    assert.deepEqual(await ui.result(), {
      title: '安装未完成', text: 'Install path must be absolute', failure: true, icon: CROSS,
    });
  } finally {
    await ui.close();
  }
});
