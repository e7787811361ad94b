// The page in English against the real program: every tab of the synthetic
// downloads and of the real samples, every dialog and printout reachable from
// the top bar and the menu. No text may stay Bulgarian except what comes from
// the file itself, and switching back to Bulgarian restores the page exactly.
//
//   KV_BIN_DIR=<build>/bin [KV_SAMPLES_DIR=../shared/samples] node --test tests/js/e2e/
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { binaries, synthFile, browserSession, assertNoScriptErrors, tryOpen, sampleFiles, SAMPLES_DIR, ARTIFACTS } from './harness.mjs';

const bins = binaries();
const samples = sampleFiles();

// A card whose holder, authority and places are written in Cyrillic, as on Bulgarian cards.
function cardDescription() {
  const days = [];
  for (let d = 0; d < 12; d++) {
    const date = new Date(Date.UTC(2024, 0, 8 + d)).toISOString().slice(0, 10);
    const s = 240 + (d % 3) * 60;
    days.push({
      date,
      distance: 300 + d,
      changes: d % 7 >= 5 ? [{ min: 0, act: 'rest', card: false }] : [
        { min: 0, act: 'rest', card: false }, { min: s, act: 'work' }, { min: s + 10, act: 'drive' },
        { min: s + 330, act: 'rest' }, { min: s + 345, act: 'drive' }, { min: s + 700, act: 'work' },
        { min: s + 720, act: 'rest', card: false },
      ],
    });
  }
  return {
    generation: 1,
    code_page: 5,
    card: {
      number: 'BG00000012345600', nation: 7, authority: 'ИААА', issue: '2022-02-01T09:00:00Z',
      validity_begin: '2022-02-01T00:00:00Z', expiry: '2027-01-31T23:59:59Z',
    },
    holder: { surname: 'ГЕОРГИЕВ', first_names: 'ИВАН', birth_date: '1980-05-02', language: 'bg' },
    licence: { number: '300112233', nation: 7, authority: 'МВР' },
    days,
    last_download: '2024-01-12T12:00:00Z',
  };
}

/**
 * Runs in the page: every text node, translated attribute, the title and the menu bar, with the
 * Cyrillic words that the decoded data of the files opened so far do not hold; and the missing texts likewise.
 */
function scanPage() {
  const WORDS = /[\u0400-\u04FF]+/g;
  // Files closed since are counted too: the missing texts outlive them.
  const data = window.seenDataWords || (window.seenDataWords = new Set());
  const add = (s) => { for (const w of String(s).match(WORDS) || []) data.add(w); };
  const walk = (v) => {
    if (typeof v === 'string') add(v);
    else if (Array.isArray(v)) v.forEach(walk);
    else if (v && typeof v === 'object') Object.values(v).forEach(walk);
  };
  for (const f of window.KV.files) {
    walk(f.raw);
    add(f.name);
  }
  const foreign = (text) => (String(text).match(WORDS) || []).filter((w) => !data.has(w));
  const leaks = [];
  const check = (where, text) => { if (foreign(text).length) leaks.push(where + ': ' + String(text).trim().slice(0, 240)); };
  const excluded = (el) => !el || el.closest('[data-notr], script, style');
  let texts = 0;
  const tw = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = tw.nextNode(); n; n = tw.nextNode()) {
    if (excluded(n.parentElement) || !n.data.trim()) continue;
    texts++;
    check('text', n.data);
  }
  for (const el of document.body.querySelectorAll('*')) {
    if (excluded(el)) continue;
    for (const a of ['title', 'placeholder', 'alt', 'aria-label']) if (el.hasAttribute(a)) check(a, el.getAttribute(a));
  }
  check('document title', document.title);
  const bar = document.getElementById('kvMenuBar');
  if (bar) {
    for (const l of bar.querySelectorAll('.kvm-label, .kvm-topbtn')) {
      if (!['Език / Language', 'Български'].includes(l.textContent)) check('menu', l.textContent);
    }
  }
  // A text that mixes the file's own words with ours is missing by nature; what counts is its translation.
  const missing = [...window.I18N.missing].filter((t) => foreign(window.I18N.tr(t)).length);
  return { leaks, missing, texts, lang: window.I18N.lang };
}

/** The page's HTML with the values the language switch may not touch compared as well. */
const snapshot = (page) => page.evaluate(() => ({
  title: document.title,
  body: Array.from(document.body.children).filter((e) => e.id !== 'kvMenuBar').map((e) => e.outerHTML).join('\n'),
}));

describe('the page in English', { skip: bins.skip }, () => {
  let cardFile;
  let vuFile;
  const ui = browserSession(bins, {
    prepare: (dir) => {
      cardFile = synthFile(bins.dddsynth, dir, 'C_IVAN_20240119.ddd', ['card'], JSON.stringify(cardDescription()));
      vuFile = synthFile(bins.dddsynth, dir, 'V_DEMO.ddd', ['demo-vu']);
    },
    preparePage: async (page) => {
      await page.addInitScript(() => {
        window.printed = 0;
        window.print = () => { window.printed++; };
        // Downloads made by the page: the file name and the content behind each object address.
        window.downloads = [];
        const blobs = new Map();
        const create = URL.createObjectURL.bind(URL);
        URL.createObjectURL = (blob) => {
          const url = create(blob);
          blobs.set(url, blob);
          return url;
        };
        const click = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function () {
          if (this.download && blobs.has(this.href)) window.downloads.push({ name: this.download, blob: blobs.get(this.href) });
          return click.call(this);
        };
      });
      page.on('dialog', (d) => d.dismiss());
    },
  });
  let page;
  before(() => { page = ui.page; });
  const problems = new Map(); // text -> where it was first seen
  let scans = 0;

  async function scan(where) {
    const r = await page.evaluate(scanPage);
    scans++;
    assert.equal(r.lang, 'en', where);
    assert.ok(r.texts > 0, where);
    for (const l of r.leaks) if (!problems.has(l)) problems.set(l, where);
    for (const m of r.missing) if (!problems.has('missing: ' + m)) problems.set('missing: ' + m, where);
  }

  const openFile = (file) => tryOpen(page, file);

  const tabKeys = () => page.locator('#view .tabs [data-tab]').evaluateAll((ts) => ts.map((t) => t.getAttribute('data-tab')));

  async function showTab(key) {
    await page.locator('#view .tabs [data-tab="' + key + '"]').click();
    await page.locator('#view .tabbody[data-body="' + key + '"]').waitFor();
  }

  /** Every tab of the shown file, with its check boxes both ways and the first day opened. */
  async function visitTabs(label) {
    for (const key of await tabKeys()) {
      await showTab(key);
      const where = label + ' / ' + key;
      if (key === 'days' && await page.locator('.day .drow').count()) {
        await page.locator('.day .drow').first().click();
        await page.locator('.ddetail').first().waitFor();
      }
      if (key === 'raw') {
        for (let i = 0; i < 8; i++) {
          const closed = page.locator('.rawtree details.rnode:not([open])').first();
          if (!(await closed.count())) break;
          await closed.locator(':scope > summary').click();
        }
      }
      await scan(where);
      const boxes = await page.locator('#view .tabbody input[type="checkbox"]').count();
      for (let i = 0; i < boxes; i++) {
        await page.locator('#view .tabbody input[type="checkbox"]').nth(i).click();
        await scan(where + ' (check box ' + i + ' changed)');
        await page.locator('#view .tabbody input[type="checkbox"]').nth(i).click();
      }
    }
    const periods = await page.locator('#view [data-from]').count();
    for (let i = 0; i < periods; i++) {
      await page.locator('#view [data-from]').nth(i).click();
      await scan(label + ' (period ' + i + ')');
    }
  }

  const modal = () => page.locator('dialog[open], [role="dialog"], .modal:not([hidden])').filter({ visible: true });

  async function closeDialogs() {
    for (let i = 0; i < 4 && await modal().count(); i++) {
      await page.keyboard.press('Escape');
      const close = modal().locator('button').filter({ hasText: /^\s*(Cancel|Close)\s*$/ }).filter({ visible: true });
      if (await modal().count() && await close.count()) await close.first().click();
    }
    assert.equal(await modal().count(), 0, 'a dialog stayed open');
  }

  /** Opens the dialog of a control, checks it in each of its formats and prints from it when it can. */
  async function visitDialog(label, open, shot) {
    await open();
    if (!(await modal().count())) {
      await scan(label);
      return;
    }
    const radios = await modal().locator('input[type="radio"]').count();
    for (let pass = 0; pass < Math.max(radios, 1); pass++) {
      if (pass > 0) await open();
      if (radios) await modal().locator('input[type="radio"]').nth(pass).check();
      await scan(label + (radios ? ' (choice ' + pass + ')' : ''));
      if (shot && pass === 0) await page.screenshot({ path: path.join(ARTIFACTS, shot) });
      const print = modal().locator('button').filter({ hasText: /Print/ }).filter({ visible: true });
      if (await print.count()) {
        const printed = await page.evaluate(() => window.printed);
        await print.first().click();
        await page.waitForFunction((n) => window.printed > n, printed);
        await scan(label + ' printout' + (radios ? ' (choice ' + pass + ')' : ''));
        if (shot && pass === 0) {
          await page.emulateMedia({ media: 'print' });
          await page.screenshot({ path: path.join(ARTIFACTS, shot.replace('.png', '-printout.png')), fullPage: true });
          await page.emulateMedia({ media: 'screen' });
        }
      }
      await closeDialogs();
    }
  }

  /** CSV files downloaded since the count `made`: English name and English fields, apart from the file's data. */
  async function checkCsv(where, made) {
    const csv = await page.evaluate(async (n) => {
      const out = [];
      for (const d of window.downloads.slice(n)) if (/csv/.test(d.blob.type)) out.push({ name: d.name, text: await d.blob.text() });
      return out;
    }, made);
    for (const { name, text } of csv) {
      if (!name.endsWith('_activities.csv')) problems.set('CSV file name: ' + name, where);
      const leaks = await page.evaluate((lines) => {
        const data = window.seenDataWords;
        return lines.filter((l) => (l.match(/[\u0400-\u04FF]+/g) || []).some((w) => !data.has(w)));
      }, text.split('\r\n'));
      for (const l of leaks) problems.set('CSV: ' + l.slice(0, 200), where);
    }
  }

  /** The top bar's buttons and the menu commands that open something of their own. */
  async function visitDialogs(label, shots) {
    const ids = await page.locator('header.topbar button').evaluateAll((bs) => bs.filter((b) => b.getClientRects().length).map((b) => b.id));
    for (const id of ids) {
      const made = await page.evaluate(() => window.downloads.length);
      await visitDialog(label + ' / #' + id, () => page.locator('#' + id).click(), shots && 'en-dialog-' + id + '.png');
      await checkCsv(label + ' / #' + id, made);
    }
    const skip = /^(open|close|closeAll|exit|zoom|lang:|tz:|tab:|merge|print|proto|csv|json|company)/;
    const cmds = await page.locator('#kvMenuBar [data-cmd]').evaluateAll((es) => es.map((e) => e.getAttribute('data-cmd')));
    for (const cmd of cmds.filter((c) => !skip.test(c))) {
      await visitDialog(label + ' / menu ' + cmd, () => page.evaluate((c) => window.kvMenuCmd(c), cmd), shots && 'en-menu-' + cmd + '.png');
    }
  }

  test('switching to English and back restores the Bulgarian page exactly, texts added meanwhile included', async () => {
    assert.ok(await openFile(cardFile));
    const bg = await snapshot(page);
    await page.locator('#langSel').selectOption('en');
    await page.waitForFunction(() => document.title === 'Kestrelview — tachograph .DDD files');
    assert.equal(await page.locator('#view .tabs [data-tab="days"]').evaluate((t) => t.firstChild.textContent.trim()), 'Activities');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    for (const key of ['violations', 'rests', 'days']) await showTab(key);
    assert.notDeepEqual(await snapshot(page), bg);
    await page.locator('#langSel').selectOption('bg');
    await page.waitForFunction(() => document.title === 'Kestrelview — тахографски .DDD файлове');
    assert.deepEqual(await snapshot(page), bg);
    await page.locator('#langSel').selectOption('en');
    await page.waitForFunction(() => document.title === 'Kestrelview — tachograph .DDD files');
  });

  test('the synthetic card: every tab, dialog and printout', async () => {
    await page.locator('.ftab[data-file="0"]').click();
    await showTab('days');
    await page.screenshot({ path: path.join(ARTIFACTS, 'en-card-days.png'), fullPage: true });
    await visitTabs('card');
    for (const key of ['violations', 'rests', 'countries']) {
      await showTab(key);
      await page.screenshot({ path: path.join(ARTIFACTS, 'en-card-' + key + '.png'), fullPage: true });
    }
    await visitDialogs('card', true);
  });

  test('the synthetic vehicle unit: every tab, dialog and printout', async () => {
    assert.ok(await openFile(vuFile));
    await visitTabs('vehicle unit');
    await showTab(await page.locator('#view .tabs [data-tab="cards"]').count() ? 'cards' : 'days');
    await page.screenshot({ path: path.join(ARTIFACTS, 'en-vu.png'), fullPage: true });
    await visitDialogs('vehicle unit', false);
    await page.locator('#kvMenuBar .kvm-top').first().locator('.kvm-topbtn').click();
    await page.screenshot({ path: path.join(ARTIFACTS, 'en-menu.png') });
    await page.keyboard.press('Escape');
  });

  test('two downloads of one card merged, when the page offers it', async () => {
    assert.ok(await openFile(cardFile));
    // The menu follows the page: its merge command is live exactly when the page shows a merge button.
    const offered = await page.waitForFunction(() => {
      const b = document.getElementById('mergeBtn');
      const shown = !!b && b.getClientRects().length > 0;
      const live = !!document.querySelector('#kvMenuBar [data-cmd="merge"]');
      return shown === live && { shown };
    });
    if (!(await offered.jsonValue()).shown) return;
    const before = await page.locator('.ftab[data-file]').count();
    await page.evaluate(() => window.kvMenuCmd('merge'));
    await page.waitForFunction((n) => document.querySelectorAll('.ftab[data-file]').length > n || document.querySelector('#status.err'), before);
    await scan('merge');
    if (!(await page.locator('#status.err').count())) await visitTabs('merged card');
  });

  test('the real sample downloads: every tab', { skip: samples.length ? false : 'no sample downloads in ' + SAMPLES_DIR }, async () => {
    for (const file of samples) {
      const label = path.relative(SAMPLES_DIR, file);
      if (await openFile(file)) await visitTabs(label);
      else await scan(label + ' (refused)');
      await page.locator('.ftab.active .fclose').click();
    }
  });

  test('nothing stayed Bulgarian that is not the files\' own data', () => {
    assert.ok(scans > 20, 'the walk looked at the page ' + scans + ' times');
    assert.deepEqual([...problems].map(([text, where]) => where + ' → ' + text), []);
  });

  test('no script errors', () => {
    assertNoScriptErrors(ui);
  });
});
