// Progress events and the buttons that minimise or close the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EXISTING_DIR, installerState, openInstaller, useBrowser } from './harness.js';

useBrowser();

test('progress events are clamped and shown verbatim while the heading stays', async () => {
  const ui = await openInstaller({
    state: installerState({ mode: 'uninstall', existingInstallDir: EXISTING_DIR }),
    auto: { confirm: { ok: true, value: true } },
  });
  try {
    // Events reach the progress elements whatever screen is up.
    await ui.waitForPanel('uninstallView');
    await ui.progress({ percent: 12, text: 'Stopping processes' });
    assert.deepEqual(await ui.progressView(), { title: '正在安装', text: 'Stopping processes', number: '12%', width: '12%' });
    assert.deepEqual((await ui.screen()).panels, ['uninstallView']);

    await ui.click('uninstallBtn');
    await ui.request('installer_uninstall');
    const cases = [
      { payload: { percent: 42, text: 'Removing shortcuts' }, number: '42%', text: 'Removing shortcuts' },
      { payload: { percent: 150, text: 'Done' }, number: '100%', text: 'Done' },
      { payload: { percent: -5, text: 'Before' }, number: '0%', text: 'Before' },
      { payload: { percent: '50', text: '<b>Raw</b>' }, number: '0%', text: '<b>Raw</b>' },
      { payload: { percent: 86 }, number: '86%', text: '' },
      { payload: { percent: 90, text: '' }, number: '90%', text: '' },
      { payload: null, number: '0%', text: '' },
      { payload: undefined, number: '0%', text: '' },
    ];
    for (const c of cases) {
      await ui.progress(c.payload);
      assert.deepEqual(await ui.progressView(), { title: '正在卸载', text: c.text, number: c.number, width: c.number },
        `after ${JSON.stringify(c.payload)}`);
    }
    assert.equal(await ui.page.locator('#progressText b').count(), 0);
    assert.deepEqual(ui.errors, []);
  } finally {
    await ui.close();
  }
});

// Brings a fresh page into one of its states.
const STATES = {
  async loading() {
    return openInstaller({ state: null });
  },
  async installSetup() {
    const ui = await openInstaller();
    await ui.waitForPanel('installView');
    return ui;
  },
  async uninstallSetup() {
    const ui = await openInstaller({ state: installerState({ mode: 'uninstall' }) });
    await ui.waitForPanel('uninstallView');
    return ui;
  },
  async working() {
    const ui = await STATES.installSetup();
    await ui.click('installBtn');
    await ui.request('installer_install');
    return ui;
  },
  async succeeded() {
    const ui = await openInstaller({ auto: { installer_install: { ok: true, value: { ok: true, installDir: 'C:\\x' } } } });
    await ui.waitForPanel('installView');
    await ui.click('installBtn');
    await ui.waitForPanel('doneView');
    return ui;
  },
  async failed() {
    const ui = await openInstaller({ state: null, auto: { installer_get_state: { ok: false, error: 'no state' } } });
    await ui.waitForPanel('doneView');
    return ui;
  },
};

test('the title-bar buttons work in every state', async (t) => {
  for (const [name, reach] of Object.entries(STATES)) {
    await t.test(name, async () => {
      const ui = await reach();
      try {
        const before = await ui.screen();
        await ui.click('minimizeBtn');
        const [minimize] = await ui.sentFor('installer_minimize');
        assert.deepEqual(minimize.args, {});
        await ui.answer(minimize, null);
        assert.deepEqual(await ui.screen(), before);
        await ui.click('closeBtn');
        const [close] = await ui.sentFor('installer_close');
        assert.deepEqual(close.args, {});
      } finally {
        await ui.close();
      }
    });
  }
});

test('the cancel buttons close the window', async (t) => {
  for (const [button, reach] of [['cancelInstallBtn', STATES.installSetup], ['cancelUninstallBtn', STATES.uninstallSetup]]) {
    await t.test(button, async () => {
      const ui = await reach();
      try {
        await ui.click(button);
        assert.equal((await ui.sentFor('installer_close')).length, 1);
      } finally {
        await ui.close();
      }
    });
  }
});
