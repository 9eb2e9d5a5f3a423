// Layout and look, measured from computed styles and element boxes; each
// screen is also saved as a picture in build/page-screenshots/ for review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import {
  EXISTING_DIR, REPO_ROOT, installerState, openInstaller, useBrowser,
} from './harness.js';

useBrowser();

const SHOTS = join(REPO_ROOT, 'build', 'page-screenshots');

async function screenshot(ui, name) {
  await mkdir(SHOTS, { recursive: true });
  await ui.page.screenshot({ path: join(SHOTS, `${name}.png`), animations: 'disabled' });
}

// Every rendered element of the window must lie inside it, no box may scroll,
// and the pinned footer buttons must not sit on top of the panel's content.
function layoutFaults() {
  const faults = [];
  const root = document.scrollingElement;
  if (root.scrollHeight > root.clientHeight || root.scrollWidth > root.clientWidth) faults.push('document scrolls');
  const panel = [...document.querySelectorAll('.panel')].find((p) => getComputedStyle(p).display !== 'none');
  for (const el of document.querySelectorAll('.installer-shell *')) {
    if (el.closest('svg') && el.tagName !== 'svg') continue;
    const box = el.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) continue;
    const style = getComputedStyle(el);
    const name = el.id || el.className?.baseVal || el.className;
    if (box.left < -0.5 || box.top < -0.5 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5) {
      faults.push(`${name} outside the window`);
    }
    const scrolls = /(auto|scroll)/.test(style.overflowX + style.overflowY);
    if (scrolls && (el.scrollHeight > el.clientHeight || el.scrollWidth > el.clientWidth)) faults.push(`${name} scrolls`);
  }
  if (panel.scrollHeight > panel.clientHeight + 0.5) faults.push(`${panel.id} content is cut off`);
  const footer = panel.querySelector('.footer-actions');
  if (footer) {
    const top = footer.getBoundingClientRect().top;
    for (const child of panel.children) {
      if (child !== footer && child.getBoundingClientRect().bottom > top) faults.push(`${child.className} runs under the buttons`);
    }
  }
  return faults;
}

test('every screen fits the window without scroll bars', async (t) => {
  const longPath = `D:\\${'Games\\CorvelDemoBox-with-a-rather-long-folder-name\\'.repeat(6)}CorvelDemoBox`;
  const longMessage = `Cannot remove file: ${'C:\\Users\\player\\AppData\\Local\\Programs\\CorvelDemoBox\\data\\'.repeat(8)} (Access is denied. (os error 5)) `.repeat(3);
  const screens = [
    {
      name: 'install',
      async reach() {
        const ui = await openInstaller();
        await ui.waitForPanel('installView');
        return ui;
      },
    },
    {
      name: 'uninstall',
      async reach() {
        const ui = await openInstaller({ state: installerState({ mode: 'uninstall', existingInstallDir: EXISTING_DIR }) });
        await ui.waitForPanel('uninstallView');
        return ui;
      },
    },
    {
      name: 'uninstall-long-path',
      async reach() {
        const ui = await openInstaller({ state: installerState({ mode: 'uninstall', existingInstallDir: longPath, appName: 'Tessaly Extended Edition Deluxe' }) });
        await ui.waitForPanel('uninstallView');
        return ui;
      },
    },
    {
      name: 'progress',
      async reach() {
        const ui = await openInstaller();
        await ui.waitForPanel('installView');
        await ui.click('installBtn');
        await ui.request('installer_install');
        await ui.progress({ percent: 40, text: 'Extracting Tessaly.exe' });
        return ui;
      },
    },
    {
      name: 'success',
      async reach() {
        const ui = await openInstaller({ auto: { installer_install: { ok: true, value: { ok: true, installDir: 'C:\\x' } } } });
        await ui.waitForPanel('installView');
        await ui.click('installBtn');
        await ui.waitForPanel('doneView');
        return ui;
      },
    },
    {
      name: 'failure',
      async reach() {
        const ui = await openInstaller({ auto: { installer_install: { ok: true, value: { ok: false, message: 'Install path must not be a drive root' } } } });
        await ui.waitForPanel('installView');
        await ui.click('installBtn');
        await ui.waitForPanel('doneView');
        return ui;
      },
    },
    {
      name: 'failure-long-message',
      async reach() {
        const ui = await openInstaller({ auto: { installer_install: { ok: true, value: { ok: false, message: longMessage } } } });
        await ui.waitForPanel('installView');
        await ui.click('installBtn');
        await ui.waitForPanel('doneView');
        return ui;
      },
    },
  ];
  for (const s of screens) {
    await t.test(s.name, async () => {
      const ui = await s.reach();
      try {
        await screenshot(ui, s.name);
        assert.deepEqual(await ui.page.evaluate(layoutFaults), []);
      } finally {
        await ui.close();
      }
    });
  }
});

test('the frame has its fixed sizes', async () => {
  const ui = await openInstaller();
  try {
    await ui.waitForPanel('installView');
    const box = async (selector) => ui.page.locator(selector).first().boundingBox();
    assert.deepEqual(await box('.titlebar'), { x: 0, y: 0, width: 920, height: 44 });
    assert.deepEqual(await box('.rail'), { x: 0, y: 44, width: 246, height: 556 });
    assert.deepEqual(await box('#installView'), { x: 246, y: 44, width: 674, height: 556 });
    const padding = await ui.page.$eval('#installView', (el) => {
      const s = getComputedStyle(el);
      return [s.paddingTop, s.paddingRight, s.paddingBottom, s.paddingLeft];
    });
    assert.deepEqual(padding, ['34px', '36px', '28px', '36px']);

    const sizes = {};
    for (const id of ['installBtn', 'cancelInstallBtn', 'browseBtn', 'installDirInput', 'minimizeBtn', 'closeBtn']) {
      const { width, height } = await box(`#${id}`);
      sizes[id] = [Math.round(width), Math.round(height)];
    }
    assert.equal(sizes.installBtn[1], 42);
    assert.ok(sizes.installBtn[0] >= 112);
    assert.equal(sizes.cancelInstallBtn[1], 42);
    assert.ok(sizes.cancelInstallBtn[0] >= 112);
    assert.deepEqual(sizes.browseBtn, [42, 42]);
    assert.equal(sizes.installDirInput[1], 42);
    assert.deepEqual([sizes.minimizeBtn, sizes.closeBtn], [[34, 30], [34, 30]]);

    // The footer sits 28 px above the bottom and 36 px in from the right edge.
    const install = await box('#installBtn');
    assert.deepEqual([install.x + install.width, install.y + install.height], [920 - 36, 600 - 28]);
    const steps = await ui.page.$$eval('.step', (els) => els.map((el) => el.getBoundingClientRect().height));
    assert.deepEqual(steps, [42, 42, 42]);
  } finally {
    await ui.close();
  }
});

test('colour tokens and the one font list', async () => {
  const ui = await openInstaller();
  try {
    const style = await ui.page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      const tokens = {};
      for (const name of ['--text', '--muted', '--soft', '--line', '--primary', '--primary-2', '--danger', '--danger-2']) {
        tokens[name] = root.getPropertyValue(name).trim();
      }
      return {
        tokens,
        bodyFont: getComputedStyle(document.body).fontFamily,
        inputFont: getComputedStyle(document.getElementById('installDirInput')).fontFamily,
        buttonFont: getComputedStyle(document.getElementById('installBtn')).fontFamily,
        bodyBackground: getComputedStyle(document.body).backgroundColor,
        overflow: [getComputedStyle(document.documentElement).overflow, getComputedStyle(document.body).overflow],
      };
    });
    assert.deepEqual(style.tokens, {
      '--text': '#f6fbff',
      '--muted': '#91a7b5',
      '--soft': '#c7d5e0',
      '--line': 'rgba(210, 232, 242, .14)',
      '--primary': '#18d6b3',
      '--primary-2': '#7dd3fc',
      '--danger': '#ff8a1f',
      '--danger-2': '#ffbf69',
    });
    const fonts = '"Microsoft YaHei UI", "Microsoft YaHei", "PingFang SC", "Segoe UI", Arial, sans-serif';
    assert.deepEqual([style.bodyFont, style.inputFont, style.buttonFont], [fonts, fonts, fonts]);
    assert.equal(style.bodyBackground, 'rgba(0, 0, 0, 0)');
    assert.deepEqual(style.overflow, ['hidden', 'hidden']);
  } finally {
    await ui.close();
  }
});

test('a long path stays on one line and ends in an ellipsis within 360 px', async () => {
  const longPath = `D:\\${'Spiele\\Sammlung\\'.repeat(20)}CorvelDemoBox`;
  const ui = await openInstaller({ state: installerState({ mode: 'uninstall', existingInstallDir: longPath }) });
  try {
    await ui.waitForPanel('uninstallView');
    const path = await ui.page.$eval('#uninstallPath', (el) => {
      const s = getComputedStyle(el);
      return {
        text: el.textContent,
        width: el.getBoundingClientRect().width,
        oneLine: el.getBoundingClientRect().height < 2 * parseFloat(s.fontSize),
        cut: el.scrollWidth > el.clientWidth,
        ellipsis: s.textOverflow,
        whiteSpace: s.whiteSpace,
      };
    });
    assert.equal(path.text, longPath);
    assert.ok(path.width <= 360, `width ${path.width}`);
    assert.equal(path.oneLine, true);
    assert.equal(path.cut, true);
    assert.equal(path.ellipsis, 'ellipsis');
    assert.equal(path.whiteSpace, 'nowrap');
  } finally {
    await ui.close();
  }
});

test('the result badge is teal with a tick on success and orange with a cross on failure', async (t) => {
  const cases = [
    { name: 'success', reply: { ok: true, installDir: 'C:\\x' }, colour: 'rgb(24, 214, 179)', ink: 'rgb(7, 21, 17)', path: 'm15 29 9 9 18-21' },
    { name: 'failure', reply: { ok: false, message: 'no' }, colour: 'rgb(255, 138, 31)', ink: 'rgb(42, 19, 7)', path: 'M18 18l20 20M38 18 18 38' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ui = await openInstaller({ auto: { installer_install: { ok: true, value: c.reply } } });
      try {
        await ui.waitForPanel('installView');
        await ui.click('installBtn');
        await ui.waitForPanel('doneView');
        const badge = await ui.page.$eval('#doneMark', (el) => {
          const box = el.getBoundingClientRect();
          const icon = document.getElementById('doneMarkIcon');
          return {
            gradientStart: getComputedStyle(el).backgroundImage.match(/rgb\([^)]*\)/)[0],
            round: getComputedStyle(el).borderRadius,
            size: [box.width, box.height],
            stroke: getComputedStyle(icon).stroke,
            path: icon.querySelector('path').getAttribute('d'),
          };
        });
        assert.deepEqual(badge, { gradientStart: c.colour, round: '50%', size: [96, 96], stroke: c.ink, path: c.path });
      } finally {
        await ui.close();
      }
    });
  }
});

test('busy controls are dimmed and refuse the pointer', async () => {
  const ui = await openInstaller();
  try {
    await ui.waitForPanel('installView');
    await ui.click('installBtn');
    await ui.request('installer_install');
    const looks = await ui.page.evaluate(() => ['installBtn', 'installDirInput'].map((id) => {
      const s = getComputedStyle(document.getElementById(id));
      return [s.opacity, s.cursor];
    }));
    assert.deepEqual(looks, [['0.55', 'not-allowed'], ['0.55', 'not-allowed']]);
  } finally {
    await ui.close();
  }
});

test('the progress bar fills its track in proportion and the ring pulses', async () => {
  const ui = await openInstaller();
  try {
    await ui.waitForPanel('installView');
    await ui.click('installBtn');
    await ui.request('installer_install');
    await ui.progress({ percent: 40, text: 'Extracting' });
    const measure = () => ui.page.evaluate(() => {
      const track = document.querySelector('.progress-track');
      const fill = document.getElementById('progressFill');
      const ring = getComputedStyle(document.querySelector('.orbit-ring'));
      return {
        track: [track.getBoundingClientRect().width, track.getBoundingClientRect().height],
        ratio: fill.getBoundingClientRect().width / track.clientWidth,
        transition: getComputedStyle(fill).transition,
        pulse: [ring.animationName, ring.animationDuration, ring.animationIterationCount, ring.animationTimingFunction],
      };
    });
    // Wait out the width transition.
    const done = await (async () => {
      for (let i = 0; i < 50; i++) {
        const m = await measure();
        if (Math.abs(m.ratio - 0.4) < 0.01) return m;
        await new Promise((r) => setTimeout(r, 20));
      }
      return measure();
    })();
    assert.deepEqual(done.track, [330, 10]);
    assert.ok(Math.abs(done.ratio - 0.4) < 0.01, `fill ratio ${done.ratio}`);
    assert.equal(done.transition, 'width 0.18s');
    assert.deepEqual(done.pulse, ['pulse', '1.8s', 'infinite', 'ease-in-out']);
  } finally {
    await ui.close();
  }
});
