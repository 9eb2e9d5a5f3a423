// Install mode: choosing a folder, starting the install and its outcome.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  BUSY_CONTROLS, CROSS, DEFAULT_DIR, EXISTING_DIR, TICK, installerState, openInstaller, useBrowser,
} from './harness.js';

useBrowser();

test('browsing for a folder', async (t) => {
  const cases = [
    {
      name: 'a chosen folder is resolved into the field',
      picker: { ok: true, value: 'E:\\Play' },
      resolve: { ok: true, value: 'E:\\Play\\CorvelDemoBox' },
      selected: 'E:\\Play', field: 'E:\\Play\\CorvelDemoBox',
    },
    {
      name: 'a list answer uses its first folder',
      picker: { ok: true, value: ['E:\\First', 'F:\\Second'] },
      resolve: { ok: true, value: 'E:\\First\\CorvelDemoBox' },
      selected: 'E:\\First', field: 'E:\\First\\CorvelDemoBox',
    },
    {
      name: 'cancelling changes nothing',
      picker: { ok: true, value: null },
      field: '  D:\\Typed  ',
    },
    {
      name: 'a failed picker ends on the failure screen',
      picker: { ok: false, error: 'Folder picker unavailable' },
      failure: 'Folder picker unavailable',
    },
    {
      name: 'a refused folder ends on the failure screen',
      picker: { ok: true, value: 'relative\\dir' },
      resolve: { ok: false, error: 'Install path must be absolute' },
      selected: 'relative\\dir', failure: 'Install path must be absolute',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ui = await openInstaller({ auto: { pickFolder: c.picker } });
      try {
        await ui.waitForPanel('installView');
        await ui.page.fill('#installDirInput', '  D:\\Typed  ');
        await ui.click('browseBtn');
        const [picker] = await ui.sentFor('pickFolder');
        // The picker starts in the folder as typed, spaces and all.
        assert.deepEqual(Object.keys(picker), ['kind', 'id', 'dialog', 'defaultPath']);
        assert.equal(picker.defaultPath, '  D:\\Typed  ');
        if (c.resolve) {
          const request = await ui.request('installer_resolve_selected_dir');
          assert.deepEqual(request.args, { selectedDir: c.selected });
          await ui.deliver({ kind: 'answer', id: request.id, ...c.resolve });
        }
        if (c.failure) {
          await ui.waitForPanel('doneView');
          assert.deepEqual(await ui.result(), { title: '安装未完成', text: c.failure, failure: true, icon: CROSS });
          return;
        }
        await ui.page.waitForFunction((v) => document.getElementById('installDirInput').value === v, c.field);
        // Let any stray answer land before checking that the screen stayed put.
        await ui.page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
        assert.deepEqual(await ui.screen(), { panels: ['installView'], steps: ['setup'] });
        assert.equal((await ui.sentFor('installer_resolve_selected_dir')).length, c.resolve ? 1 : 0);
      } finally {
        await ui.close();
      }
    });
  }
});

test('installing sends the options, shows progress and holds every other control', async () => {
  const ui = await openInstaller();
  try {
    await ui.waitForPanel('installView');
    await ui.page.fill('#installDirInput', '\t D:\\Games\\Corvel  ');
    // Enter in the field starts nothing.
    await ui.page.press('#installDirInput', 'Enter');
    assert.deepEqual((await ui.sent()).map((m) => m.cmd), ['installer_get_state']);
    // The cards toggle their boxes wherever they are clicked.
    await ui.page.getByText('桌面快捷方式').click();
    await ui.page.getByText('完成后直接进入游戏大厅。').click();
    await ui.click('installBtn');

    const request = await ui.request('installer_install');
    assert.deepEqual(request.args, {
      options: {
        installDir: 'D:\\Games\\Corvel',
        createDesktopShortcut: false,
        createStartMenuShortcut: true,
        runAfterInstall: false,
      },
    });
    assert.deepEqual(await ui.screen(), { panels: ['progressView'], steps: ['progress'] });
    assert.deepEqual(await ui.progressView(), { title: '正在安装', text: '正在准备', number: '0%', width: '0%' });
    assert.deepEqual(await ui.disabledControls(), BUSY_CONTROLS);

    await ui.answer(request, { ok: true, installDir: 'D:\\Games\\Corvel' });
    await ui.waitForPanel('doneView');
    assert.deepEqual(await ui.result(), { title: '安装完成', text: 'Tessaly已经准备就绪。', failure: false, icon: TICK });
    assert.deepEqual((await ui.screen()).steps, ['done']);
    assert.deepEqual(await ui.disabledControls(), []);
  } finally {
    await ui.close();
  }
});

test('an install failure stays on the failure screen with the reason', async (t) => {
  const longPath = `C:\\${'VeryLongFolderName\\'.repeat(12)}data.bin`;
  const cases = [
    {
      name: 'ok false with a message',
      reply: { ok: true, value: { ok: false, message: `Cannot remove file: ${longPath} (Access is denied. (os error 5))` } },
      text: `Cannot remove file: ${longPath} (Access is denied. (os error 5))`,
    },
    { name: 'ok false without a message', reply: { ok: true, value: { ok: false } }, text: '执行过程中遇到问题，请稍后重试。' },
    { name: 'ok false with an empty message', reply: { ok: true, value: { ok: false, message: '' } }, text: '执行过程中遇到问题，请稍后重试。' },
    {
      name: 'a rejected command',
      reply: { ok: false, error: 'invalid args `options` for command `installer_install`: missing field `installDir`' },
      text: 'invalid args `options` for command `installer_install`: missing field `installDir`',
    },
    // Success is `ok` exactly true; anything else that claims it is a failure.
    { name: 'ok as the text "true"', reply: { ok: true, value: { ok: 'true', message: 'odd reply' } }, text: 'odd reply' },
    { name: 'ok as the text "false"', reply: { ok: true, value: { ok: 'false' } }, text: '执行过程中遇到问题，请稍后重试。' },
    { name: 'an answer whose own ok is the text "true"', reply: { ok: 'true', value: { ok: true } }, text: '执行过程中遇到问题，请稍后重试。' },
    { name: 'markup in a message stays text', reply: { ok: true, value: { ok: false, message: '<img src=x>' } }, text: '<img src=x>' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ui = await openInstaller({ auto: { installer_install: c.reply }, clock: true });
      try {
        await ui.waitForPanel('installView');
        await ui.click('installBtn');
        await ui.waitForPanel('doneView');
        assert.deepEqual(await ui.result(), { title: '安装未完成', text: c.text, failure: true, icon: CROSS });
        assert.deepEqual(await ui.disabledControls(), []);
        assert.equal(await ui.page.locator('#doneText img').count(), 0);
        // Nothing closes by itself.
        await ui.page.clock.runFor(10_000);
        assert.equal((await ui.sentFor('installer_close')).length, 0);
        await ui.click('finishCloseBtn');
        assert.equal((await ui.sentFor('installer_close')).length, 1);
      } finally {
        await ui.close();
      }
    });
  }
});

test('installing before the state arrives uses the field as it is and keeps the progress screen', async () => {
  const ui = await openInstaller({ state: null });
  try {
    const stateRequest = await ui.request('installer_get_state');
    await ui.click('installBtn');
    const install = await ui.request('installer_install');
    assert.equal(install.args.options.installDir, '');

    // A late state does not pull the page back to a setup panel nor change its mode.
    await ui.answer(stateRequest, installerState({ mode: 'uninstall', existingInstallDir: EXISTING_DIR }));
    await ui.page.waitForFunction(() => document.getElementById('uninstallPath').textContent !== '正在读取安装目录');
    assert.deepEqual(await ui.screen(), { panels: ['progressView'], steps: ['progress'] });
    assert.deepEqual(await ui.disabledControls(), BUSY_CONTROLS);

    await ui.answer(install, { ok: true, installDir: DEFAULT_DIR });
    await ui.waitForPanel('doneView');
    assert.equal((await ui.result()).title, '安装完成');
  } finally {
    await ui.close();
  }
});

test('a folder other than the registered one is flagged at once, and the registered one is offered', async () => {
  const ui = await openInstaller({ state: installerState({ defaultInstallDir: EXISTING_DIR, existingInstallDir: EXISTING_DIR }) });
  const notice = () => ui.page.evaluate(() => {
    const element = document.getElementById('registeredDirNotice');
    return element.classList.contains('hidden') ? null : element.textContent.replace(/\s+/g, ' ').trim();
  });
  const flagged = `Tessaly 已安装在 ${EXISTING_DIR}，请先卸载，或安装到该目录。 安装到该目录`;
  try {
    await ui.waitForPanel('installView');
    assert.equal(await notice(), null, 'the proposed folder is the registered one');
    const cases = [
      { typed: 'E:\\Games\\CorvelDemoBox', shown: flagged },
      { typed: 'D:\\Games\\CorvelDemoBox2', shown: flagged },  // a longer name is another folder
      { typed: ' d:/games/corveldemobox\\ ', shown: null },   // the same folder to Windows
      { typed: EXISTING_DIR, shown: null },
    ];
    for (const c of cases) {
      await ui.page.fill('#installDirInput', c.typed);
      assert.equal(await notice(), c.shown, c.typed);
    }
    await ui.page.fill('#installDirInput', 'E:\\Elsewhere');
    await ui.click('useRegisteredDirBtn');
    assert.equal(await ui.page.inputValue('#installDirInput'), EXISTING_DIR);
    assert.equal(await notice(), null);
    // Nothing was asked of the host: the notice comes before anything is written.
    assert.deepEqual((await ui.sent()).map((m) => m.cmd), ['installer_get_state']);
  } finally {
    await ui.close();
  }
});

test('without a registered folder no folder is flagged', async () => {
  const ui = await openInstaller();
  try {
    await ui.waitForPanel('installView');
    await ui.page.fill('#installDirInput', 'E:\\Games\\CorvelDemoBox');
    assert.equal(await ui.page.locator('#registeredDirNotice').isHidden(), true);
  } finally {
    await ui.close();
  }
});
