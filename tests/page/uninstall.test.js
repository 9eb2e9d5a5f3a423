// Uninstall mode: the confirmation, the command and the closing of the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  BUSY_CONTROLS, CROSS, EXISTING_DIR, TICK, installerState, openInstaller, useBrowser,
} from './harness.js';

useBrowser();

const UNINSTALL_STATE = installerState({ mode: 'uninstall', appName: 'Tessaly', existingInstallDir: EXISTING_DIR });

function question(lastLine) {
  return `确定要卸载 Tessaly 吗？\n\n将删除程序文件、系统登记信息和快捷方式，并会先关闭正在运行的程序。\n${lastLine}`;
}

async function openUninstall(options = {}) {
  const ui = await openInstaller({ state: UNINSTALL_STATE, ...options });
  await ui.waitForPanel('uninstallView');
  return ui;
}

test('the confirmation names the choice; "no" changes nothing and "yes" sends that choice', async (t) => {
  const cases = [
    { name: 'local data cleaned', untick: false, clean: true, lastLine: '你已选择同时清理本地缓存和下载记录。' },
    { name: 'local data kept', untick: true, clean: false, lastLine: '本地缓存和下载记录将会保留。' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ui = await openUninstall();
      try {
        // The text field is not what gets removed: the directory from the state is.
        await ui.page.evaluate(() => { document.getElementById('installDirInput').value = 'X:\\Other'; });
        if (c.untick) await ui.page.getByText('同时清理本地数据').click();

        await ui.click('uninstallBtn');
        const no = await ui.request('confirm');
        assert.deepEqual(Object.keys(no), ['kind', 'id', 'dialog', 'message']);
        assert.equal(no.message, question(c.lastLine));
        await ui.answer(no, false);
        await ui.page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
        assert.deepEqual((await ui.sent()).map((m) => m.cmd ?? m.dialog), ['installer_get_state', 'confirm']);
        assert.deepEqual(await ui.screen(), { panels: ['uninstallView'], steps: ['setup'] });
        assert.deepEqual(await ui.disabledControls(), []);

        await ui.click('uninstallBtn');
        const yes = await ui.request('confirm');
        assert.equal(yes.message, question(c.lastLine));
        await ui.answer(yes, true);
        const uninstall = await ui.request('installer_uninstall');
        assert.deepEqual(uninstall.args, { options: { installDir: EXISTING_DIR, cleanLocalData: c.clean } });
        assert.deepEqual(await ui.screen(), { panels: ['progressView'], steps: ['progress'] });
        assert.deepEqual(await ui.progressView(), { title: '正在卸载', text: '正在准备', number: '0%', width: '0%' });
        assert.deepEqual(await ui.disabledControls(), BUSY_CONTROLS);
      } finally {
        await ui.close();
      }
    });
  }
});

test('a second click while the question is open asks nothing more', async () => {
  const ui = await openUninstall();
  try {
    await ui.click('uninstallBtn');
    const first = await ui.request('confirm');
    await ui.click('uninstallBtn');
    assert.equal((await ui.sentFor('confirm')).length, 1);
    await ui.answer(first, true);
    await ui.request('installer_uninstall');
    assert.equal((await ui.sentFor('installer_uninstall')).length, 1);
  } finally {
    await ui.close();
  }
});

test('a successful uninstall closes the window 2200 ms later', async () => {
  const ui = await openUninstall({
    clock: true,
    auto: { confirm: { ok: true, value: true }, installer_uninstall: { ok: true, value: { ok: true, message: 'Final cleanup has been started and will remove the uninstaller after this window closes.' } } },
  });
  try {
    await ui.page.clock.pauseAt(new Date('2025-01-02T00:00:00Z'));
    await ui.click('uninstallBtn');
    await ui.waitForPanel('doneView');
    assert.deepEqual(await ui.result(), {
      title: '卸载完成',
      text: '窗口关闭后将删除卸载程序本身，并再次检查程序目录、快捷方式和本地数据。',
      failure: false,
      icon: TICK,
    });
    assert.deepEqual(await ui.disabledControls(), []);
    await ui.page.clock.runFor(2199);
    assert.equal((await ui.sentFor('installer_close')).length, 0);
    await ui.page.clock.runFor(1);
    assert.equal((await ui.sentFor('installer_close')).length, 1);
  } finally {
    await ui.close();
  }
});

test('"完成" within the 2200 ms closes at once and the timer never fires', async () => {
  const ui = await openUninstall({
    clock: true,
    auto: { confirm: { ok: true, value: true }, installer_uninstall: { ok: true, value: { ok: true } } },
  });
  try {
    await ui.page.clock.pauseAt(new Date('2025-01-02T00:00:00Z'));
    await ui.click('uninstallBtn');
    await ui.waitForPanel('doneView');
    await ui.page.clock.runFor(1000);
    await ui.click('finishCloseBtn');
    assert.equal((await ui.sentFor('installer_close')).length, 1);
    await ui.page.clock.runFor(10_000);
    assert.equal((await ui.sentFor('installer_close')).length, 1);
  } finally {
    await ui.close();
  }
});

test('a failed uninstall keeps the window open with the reason', async (t) => {
  const cases = [
    { name: 'ok false', reply: { ok: true, value: { ok: false, message: 'Refusing to remove D:\\Games: not a product folder' } }, text: 'Refusing to remove D:\\Games: not a product folder' },
    { name: 'rejected', reply: { ok: false, error: 'invalid args `options` for command `installer_uninstall`: missing field `cleanLocalData`' }, text: 'invalid args `options` for command `installer_uninstall`: missing field `cleanLocalData`' },
    { name: 'ok false without a message', reply: { ok: true, value: { ok: false } }, text: '执行过程中遇到问题，请稍后重试。' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ui = await openUninstall({ clock: true, auto: { confirm: { ok: true, value: true }, installer_uninstall: c.reply } });
      try {
        await ui.click('uninstallBtn');
        await ui.waitForPanel('doneView');
        assert.deepEqual(await ui.result(), { title: '卸载未完成', text: c.text, failure: true, icon: CROSS });
        await ui.page.clock.runFor(10_000);
        assert.equal((await ui.sentFor('installer_close')).length, 0);
      } finally {
        await ui.close();
      }
    });
  }
});
