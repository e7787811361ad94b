// The desktop script against the real program: the menu (drawn in HTML in a
// plain browser window, or handed to the native window through kvSetMenu),
// keyboard shortcuts, zoom, the about box, the update dialog and the
// preferences that the host keeps across starts.
//
//   KV_BIN_DIR=<build>/bin node --test tests/js/e2e/
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { binaries, synthFile, scratch, startHost, launchPage, tearDown, browserSession, assertNoScriptErrors, openFiles, ARTIFACTS } from './harness.mjs';

const bins = binaries();

/** The HTML menu bar as plain data: top labels and, per list, its rows. */
function htmlMenu(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#kvMenuBar > .kvm-top'), (top) => ({
    label: top.querySelector('.kvm-topbtn').textContent,
    rows: Array.from(top.querySelectorAll(':scope > .kvm-list > *'), (r) => (r.classList.contains('kvm-sep') ? '---' : {
      label: r.querySelector('.kvm-label').textContent,
      key: r.querySelector(':scope > .kvm-key')?.textContent || '',
      disabled: r.classList.contains('disabled'),
      checked: r.classList.contains('checked'),
      cmd: r.getAttribute('data-cmd') || '',
      sub: Array.from(r.querySelectorAll(':scope > .kvm-list > .kvm-item'), (s) => s.querySelector('.kvm-label').textContent),
    })),
  })));
}

const row = (menu, top, label) => menu.find((m) => m.label === top).rows.find((r) => r !== '---' && r.label === label);

describe('desktop script in a browser window', { skip: bins.skip }, () => {
  let vuFile;
  const ui = browserSession(bins, { prepare: (dir) => { vuFile = synthFile(bins.dddsynth, dir, 'V_DEMO.ddd', ['demo-vu']); } });
  let page;

  before(async () => {
    page = ui.page;
    await page.locator('#kvMenuBar .kvm-top').first().waitFor();
  });

  test('with no file open the menu offers opening and greys out what needs a file', async () => {
    const menu = await htmlMenu(page);
    assert.deepEqual(menu.map((m) => m.label), ['Файл', 'Изглед', 'Инструменти', 'Помощ']);
    const file = menu[0].rows;
    assert.deepEqual(file.map((r) => (r === '---' ? r : r.label)), [
      'Отвори файл…', 'Обедини изтеглянията', '---', 'Затвори файла', 'Затвори всички', '---',
      'Печат…', 'Протокол за водача…', 'Експорт', '---', 'Изход',
    ]);
    const state = Object.fromEntries(file.filter((r) => r !== '---').map((r) => [r.label, r.disabled]));
    assert.deepEqual(state, {
      'Отвори файл…': false, 'Обедини изтеглянията': true, 'Затвори файла': true, 'Затвори всички': true,
      'Печат…': true, 'Протокол за водача…': true, Експорт: true, Изход: false,
    });
    assert.equal(row(menu, 'Файл', 'Отвори файл…').key, 'Ctrl+O');
    assert.equal(row(menu, 'Файл', 'Печат…').key, 'Ctrl+P');
    assert.deepEqual(row(menu, 'Файл', 'Експорт').sub, ['Дейности (CSV)', 'Всички данни (JSON)']);
    const view = menu[1].rows.map((r) => (r === '---' ? r : r.label));
    assert.deepEqual(view, ['Няма отворен файл', '---', 'Език / Language', '---', 'Увеличи', 'Намали', 'Нормален размер (100%)']);
    assert.ok(row(menu, 'Изглед', 'Няма отворен файл').disabled);
    assert.deepEqual(row(menu, 'Изглед', 'Език / Language').sub, ['Български', 'English']);
    assert.ok(row(menu, 'Изглед', 'Нормален размер (100%)').checked);
    assert.deepEqual(menu[3].rows.map((r) => r.label), ['Провери за обновления…', 'За Kestrelview…']);
  });

  test('a top entry opens on click, hovering moves to another, Escape and an outside click close it', async () => {
    const tops = page.locator('#kvMenuBar .kvm-top');
    await tops.nth(0).locator('.kvm-topbtn').click();
    assert.ok(await tops.nth(0).locator(':scope > .kvm-list').isVisible());
    await tops.nth(1).locator('.kvm-topbtn').hover();
    assert.ok(await tops.nth(1).locator(':scope > .kvm-list').isVisible());
    assert.ok(await tops.nth(0).locator(':scope > .kvm-list').isHidden());
    await page.screenshot({ path: path.join(ARTIFACTS, 'desktop-menu-bg.png') });
    await page.mouse.click(700, 600);
    assert.ok(await tops.nth(1).locator(':scope > .kvm-list').isHidden());
    // a greyed entry does nothing
    await page.evaluate(() => {
      window.printClicks = 0;
      document.getElementById('btnPrint').addEventListener('click', () => { window.printClicks++; });
    });
    await tops.nth(0).locator('.kvm-topbtn').click();
    await page.locator('#kvMenuBar .kvm-item.disabled', { hasText: 'Печат…' }).click({ force: true });
    assert.ok(await tops.nth(0).locator(':scope > .kvm-list').isVisible());
    assert.equal(await page.evaluate(() => window.printClicks), 0);
    await page.keyboard.press('Escape');
  });

  test('an open file fills the view menu with its tabs; switching tabs moves the tick', async () => {
    await openFiles(page, [vuFile]);
    const tabKeys = await page.locator('#view .tabs [data-tab]').evaluateAll((ts) => ts.map((t) => t.getAttribute('data-tab')));
    await page.waitForFunction(() => document.querySelector('#kvMenuBar [data-cmd="tab:days"]'));
    let menu = await htmlMenu(page);
    const viewTabs = menu[1].rows.filter((r) => r !== '---' && r.cmd.startsWith('tab:'));
    assert.deepEqual(viewTabs.map((r) => r.cmd.slice(4)), tabKeys);
    assert.equal(viewTabs.find((r) => r.checked).cmd, 'tab:days');
    assert.equal(viewTabs[0].label, 'Дейности', 'labels without their counts');
    assert.ok(!row(menu, 'Файл', 'Печат…').disabled);
    assert.deepEqual(row(menu, 'Изглед', 'Часова зона').sub, ['българско време', 'UTC (както в тахографа)']);

    await page.locator('#view .tabs [data-tab="events"]').click();
    await page.waitForFunction(() => document.querySelector('#kvMenuBar .kvm-item.checked[data-cmd="tab:events"]'));
    menu = await htmlMenu(page);
    assert.deepEqual(menu[1].rows.filter((r) => r !== '---' && r.checked && r.cmd.startsWith('tab:')).map((r) => r.cmd), ['tab:events']);

    // a menu command selects the tab and the zone
    await page.locator('#kvMenuBar .kvm-top').nth(1).locator('.kvm-topbtn').click();
    await page.locator('#kvMenuBar [data-cmd="tab:places"]').click();
    await page.locator('#view .tabs [data-tab="places"].active').waitFor();
    await page.evaluate(() => window.kvMenuCmd('tz:UTC'));
    assert.equal(await page.locator('#tzSel').inputValue(), 'UTC');
    await page.evaluate(() => window.kvMenuCmd('tz:Europe/Sofia'));
    assert.equal(await page.locator('#tzSel').inputValue(), 'Europe/Sofia');
  });

  test('shortcuts open the chooser, print only with a file shown, close the file, and zoom', async () => {
    const chooser = page.waitForEvent('filechooser');
    await page.keyboard.press('Control+o');
    assert.ok(await chooser);

    await page.keyboard.press('Control+p');
    assert.equal(await page.evaluate(() => window.printClicks), 1);
    // the page's print dialog, when it opened one, is left with Escape
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('dialog[open]').count(), 0);

    const steps = [];
    for (const key of ['Control+=', 'Control+=', 'Control+-', 'Control+0', 'Control+-']) {
      await page.keyboard.press(key);
      steps.push(await page.evaluate(() => [localStorage.getItem('kvZoom'), document.documentElement.style.zoom]));
    }
    assert.deepEqual(steps, [['1.1', '1.1'], ['1.25', '1.25'], ['1.1', '1.1'], ['1', ''], ['0.9', '0.9']]);
    await page.keyboard.press('Control+0');

    await page.keyboard.press('Control+w');
    await page.locator('#view').waitFor({ state: 'hidden' });
    assert.equal(await page.locator('.ftab[data-file]').count(), 0);
    // with no file, Ctrl+P is the browser's again: the page's print button is not pressed
    await page.keyboard.press('Control+p');
    assert.equal(await page.evaluate(() => window.printClicks), 1);
    // the page's print dialog, when it opened one, is left with Escape
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('dialog[open]').count(), 0);
  });

  test('zoom steps follow the table from any stored value and stop at its ends', async () => {
    const cases = [
      [0.95, 'zoomIn', '1.1'], [0.95, 'zoomOut', '0.9'], [2, 'zoomIn', '2'], [0.67, 'zoomOut', '0.67'],
      [1, 'zoomIn', '1.1'], [1.3, 'zoomOut', '1.25'], [7, 'zoomIn', '1.1'],
    ];
    for (const [from, cmd, want] of cases) {
      const got = await page.evaluate(([z, c]) => {
        localStorage.setItem('kvZoom', String(z));
        window.kvMenuCmd(c);
        return localStorage.getItem('kvZoom');
      }, [from, cmd]);
      assert.equal(got, want, from + ' ' + cmd);
    }
    await page.evaluate(() => window.kvMenuCmd('zoom0'));
    assert.equal(await page.evaluate(() => document.documentElement.style.zoom), '');
  });

  test('the about box stands above a dialog of the page and closes with its button, Escape or a click beside it', async () => {
    await openFiles(page, [vuFile]);
    await page.locator('#btnPrint').click();
    const pageDialog = await page.locator('dialog[open]').count();
    for (const close of ['button', 'Escape', 'outside']) {
      await page.evaluate(() => window.kvMenuCmd('about'));
      const box = page.locator('dialog.kvabout');
      await box.waitFor();
      assert.match(await box.innerText(), /Kestrelview/);
      assert.match(await box.locator('.kvdlg-version').innerText(), /^Версия 1\.\d+\.\d+/);
      assert.match(await box.innerText(), /dddparser/);
      assert.ok(await box.locator('.kvdlg-close').evaluate((b) => b === document.activeElement), 'the close button has the focus');
      if (close === 'button') await box.locator('.kvdlg-close').click();
      else if (close === 'Escape') await page.keyboard.press('Escape');
      else await page.mouse.click(5, 700);
      await page.locator('.kvabout').waitFor({ state: 'detached' });
      assert.equal(await page.locator('dialog[open]').count(), pageDialog, 'the page\'s own dialog is still there');
    }
    await page.keyboard.press('Escape');
    await page.locator('.ftab.active .fclose').click();
  });

  test('the update dialog says that updates are off in a build without an update endpoint', async () => {
    await page.evaluate(() => window.kvMenuCmd('update'));
    const text = page.locator('.kvupdate .kvdlg-updtext');
    await page.waitForFunction(() => document.querySelector('.kvupdate .kvdlg-updtext')?.textContent !== 'Проверка…');
    assert.equal(await text.innerText(), 'Автоматичните обновления са изключени в тази версия на програмата.');
    assert.equal(await page.locator('.kvupdate h2').innerText(), 'Обновления');
    await page.screenshot({ path: path.join(ARTIFACTS, 'desktop-update-bg.png') });
    await page.keyboard.press('Escape');
    await page.locator('.kvupdate').waitFor({ state: 'detached' });
  });

  test('update texts follow the status record', async () => {
    const got = await page.evaluate(() => {
      const u = window.kvDesktop.updText;
      return [
        u(null, false), u({ enabled: false, ready: '2.0.0' }, false), u({ enabled: true, ready: '2.0.0' }, true),
        u({ enabled: true, ready: '2.0.0' }, false), u({ enabled: true, error: 'x' }, true), u({ enabled: true, error: 'x' }, false),
        u({ enabled: true }, false),
      ];
    });
    assert.deepEqual(got, [
      '', '', ' · Версия 2.0.0 ще се инсталира при затваряне.', 'Версия 2.0.0 ще се инсталира при затваряне.', '',
      'Няма връзка със сървъра за обновления.', 'Имате последната версия.',
    ]);
  });

  test('no script errors', () => {
    assertNoScriptErrors(ui);
  });
});

describe('desktop script in the native window', { skip: bins.skip }, () => {
  let cardFile;
  const ui = browserSession(bins, {
    prepare: (dir) => { cardFile = synthFile(bins.dddsynth, dir, 'C_DEMO.ddd', ['demo-card']); },
    // What the native window binds into every document.
    preparePage: (page) => page.addInitScript(() => {
      window.menus = [];
      window.closes = 0;
      window.kvSetMenu = (json) => { window.menus.push(json); return Promise.resolve(true); };
      window.kvClose = () => { window.closes++; };
    }),
  });
  let page;

  before(async () => {
    page = ui.page;
    await page.waitForFunction(() => window.menus.length > 0);
  });

  const lastMenu = () => page.evaluate(() => JSON.parse(window.menus[window.menus.length - 1]));

  test('the description goes to the window and no HTML menu is drawn', async () => {
    assert.equal(await page.locator('#kvMenuBar').count(), 0);
    const menu = await lastMenu();
    assert.deepEqual(menu.map((m) => m.label), ['&Файл', '&Изглед', '&Инструменти', '&Помощ']);
    const open = menu[0].items[0];
    assert.deepEqual(open, { id: 'open', label: 'Отвори файл…\tCtrl+O' });
    assert.deepEqual(menu[0].items[2], { sep: true });
    assert.deepEqual(menu[1].items[0], { label: 'Няма отворен файл', disabled: true });
    assert.deepEqual(menu[1].items.at(-1), { id: 'zoom0', label: 'Нормален размер (100%)\tCtrl+0', checked: true });
  });

  test('the window hears of a tab switch once, and its commands reach the page', async () => {
    await openFiles(page, [cardFile]);
    await page.waitForFunction(() => JSON.parse(window.menus.at(-1))[1].items.some((i) => i.id === 'tab:days' && i.checked));
    const count = await page.evaluate(() => window.menus.length);
    await page.locator('#view .tabs [data-tab="rests"]').click();
    await page.waitForFunction(() => JSON.parse(window.menus.at(-1))[1].items.some((i) => i.id === 'tab:rests' && i.checked));
    const sent = await page.evaluate((n) => window.menus.slice(n).map((m) => JSON.parse(m)[1].items.find((i) => i.checked)?.id), count);
    assert.deepEqual(sent, ['tab:rests'], 'one new description, with the new tab ticked');

    await page.evaluate(() => window.kvMenuCmd('tab:violations'));
    await page.locator('#view .tabs [data-tab="violations"].active').waitFor();
    await page.evaluate(() => window.kvMenuCmd('exit'));
    assert.equal(await page.evaluate(() => window.closes), 1);
  });

  test('switching the language through the menu rebuilds it in English', async () => {
    await page.evaluate(() => window.kvMenuCmd('lang:en'));
    await page.waitForFunction(() => JSON.parse(window.menus.at(-1))[0].label === '&File');
    const menu = await lastMenu();
    assert.deepEqual(menu.map((m) => m.label), ['&File', '&View', '&Tools', '&Help']);
    assert.equal(menu[0].items[0].label, 'Open file…\tCtrl+O');
    const langs = menu[1].items.find((i) => i.items && i.items.some((s) => s.id === 'lang:en'));
    assert.deepEqual(langs.items.map((s) => [s.id, s.label, !!s.checked]), [['lang:bg', 'Български', false], ['lang:en', 'English', true]]);
    assert.ok(menu[1].items.some((i) => i.id === 'tab:days' && i.label === 'Activities'));
    await page.evaluate(() => window.kvMenuCmd('lang:bg'));
    await page.waitForFunction(() => JSON.parse(window.menus.at(-1))[0].label === '&Файл');
  });

  test('no script errors', () => {
    assertNoScriptErrors(ui);
  });
});

describe('preferences kept by the host', { skip: bins.skip }, () => {
  let host;
  let browser;
  let dir;
  let vuFile;
  const pageErrors = [];
  const clientErrors = [];
  const contexts = [];

  before(async () => {
    dir = scratch();
    vuFile = synthFile(bins.dddsynth, dir, 'V_DEMO.ddd', ['demo-vu']);
    ({ browser } = await launchPage(pageErrors, clientErrors));
    host = await startHost(bins.kestrelview, dir);
  });

  after(async () => {
    for (const c of contexts) await c.close();
    await tearDown({ browser, host, dir });
  });

  const prefsFile = () => path.join(dir, 'cache', 'Kestrelview', 'prefs.json');

  /** A page in a new browser profile, as after a restart; resolves once its first save has been answered. */
  async function freshPage() {
    const ctx = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    contexts.push(ctx);
    const page = await ctx.newPage();
    page.on('pageerror', (e) => pageErrors.push(e));
    const first = page.waitForResponse((r) => r.url().endsWith('/api/prefs'));
    await page.goto(host.url);
    assert.equal((await first).status(), 204);
    return page;
  }

  test('changes within the wait are posted together, and the file holds them', async () => {
    const page = await freshPage();
    const posted = page.waitForRequest((r) => r.url().endsWith('/api/prefs'));
    await page.evaluate(() => {
      localStorage.setItem('a', '1');
      localStorage.setItem('b', '2');
      localStorage.removeItem('a');
      localStorage.setItem('c', '</script><b>3');
    });
    const body = JSON.parse((await posted).postData());
    assert.equal(body.a, undefined);
    assert.equal(body.b, '2');
    assert.equal(body.c, '</script><b>3');
    await (await posted).response();
    const saved = JSON.parse(fs.readFileSync(prefsFile(), 'utf8'));
    assert.deepEqual({ b: saved.b, c: saved.c, a: saved.a }, { b: '2', c: '</script><b>3', a: undefined });
  });

  test('a zone and a language chosen in one run are back after a restart', async () => {
    let page = await freshPage();
    await openFiles(page, [vuFile]);
    const saved = page.waitForResponse((r) => {
      if (!r.url().endsWith('/api/prefs')) return false;
      const body = JSON.parse(r.request().postData());
      return body.tz === 'UTC' && body.lang === 'en';
    });
    await page.locator('#tzSel').selectOption('UTC');
    await page.locator('#langSel').selectOption('en');
    await page.waitForFunction(() => document.querySelector('#view .tabs [data-tab="days"]').textContent.startsWith('Activities'));
    assert.equal((await saved).status(), 204);
    const file = JSON.parse(fs.readFileSync(prefsFile(), 'utf8'));
    assert.deepEqual([file.tz, file.lang], ['UTC', 'en']);

    await host.stop();
    host = await startHost(bins.kestrelview, dir);
    page = await freshPage();
    assert.equal(await page.evaluate(() => window.I18N.lang), 'en');
    assert.equal(await page.locator('.drop b').innerText(), 'Drop a .DDD file here');
    await openFiles(page, [vuFile]);
    assert.equal(await page.locator('#tzSel').inputValue(), 'UTC');
  });

  test('a stale stored setting does not undo a choice made in this run', async () => {
    const page = await freshPage();
    await openFiles(page, [vuFile]);
    assert.equal(await page.locator('#tzSel').inputValue(), 'UTC');
    const saved = page.waitForResponse((r) => r.url().endsWith('/api/prefs') && JSON.parse(r.request().postData()).tz === 'Europe/Sofia');
    await page.locator('#tzSel').selectOption('Europe/Sofia');
    await saved;
    // Another window of an earlier run writes its older copy over the file.
    const stale = JSON.parse(fs.readFileSync(prefsFile(), 'utf8'));
    fs.writeFileSync(prefsFile(), JSON.stringify({ ...stale, tz: 'UTC' }));
    await page.reload();
    await page.locator('#drop').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('tz')), 'Europe/Sofia');
    await openFiles(page, [vuFile]);
    assert.equal(await page.locator('#tzSel').inputValue(), 'Europe/Sofia');
  });

  test('no script errors', () => {
    assert.deepEqual(pageErrors.map(String), []);
  });
});

describe('settings where the host has no data folder', { skip: bins.skip }, () => {
  const posted = [];
  const session = browserSession(bins, {
    // A file where the cache folder would be: the data folder cannot be made.
    prepare: (dir) => fs.writeFileSync(path.join(dir, 'cache'), 'not a folder'),
    preparePage: (page) => page.on('request', (r) => { if (r.url().endsWith('/api/prefs')) posted.push(r.method()); }),
  });

  test('the page says that they are not kept, in either language, and sends none', async () => {
    const { page } = session;
    const status = page.locator('#status');
    await status.waitFor();
    assert.equal(await status.innerText(), 'Настройките няма да се запазят: програмата не можа да създаде папката си с данни.');
    await page.locator('#langSel').selectOption('en');
    await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Settings'));
    assert.equal(await status.innerText(), 'Settings will not be kept: the program could not create its data folder.');
    await page.screenshot({ path: path.join(ARTIFACTS, 'desktop-settings-not-kept.png') });
    // Three times the wait after which a change is saved.
    await page.waitForTimeout(1200);
    assert.deepEqual(posted, []);
  });

  test('no script errors', () => assertNoScriptErrors(session));
});
