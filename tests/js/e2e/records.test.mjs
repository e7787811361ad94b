// The record tabs in a real browser against the real program: synthetic
// downloads (a card with a year of days, a unit with a month of detailed
// speed, the demo unit) and the real samples in ../shared/samples when they
// are there. Every record tab lists exactly the summary's records in the
// chosen period, shows its empty text for an absent list, and raises no
// script error; the time a tab takes to open is printed.
//
//   KV_BIN_DIR=<build>/bin [KV_SAMPLES_DIR=../shared/samples] node --test tests/js/e2e/
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { binaries, synthFile, browserSession, assertNoScriptErrors, tryOpen, sampleFiles, SAMPLES_DIR, ARTIFACTS } from './harness.mjs';
import { yearCard, monthUnit } from './records-fixtures.mjs';

const bins = binaries();
const samples = sampleFiles();

const PAGE = 200;
const RECORD_TABS = ['vehicles', 'cards', 'places', 'events', 'faults', 'controls', 'overspeed', 'technical', 'speed', 'gnss'];

// The lists each tab shows, in order, and where the summary keeps them.
const TAB_LISTS = {
  vehicles: () => ['vehicles'],
  cards: () => ['cards'],
  places: () => ['places'],
  events: () => ['events'],
  faults: () => ['faults'],
  controls: (card) => (card ? ['controls'] : ['controls', 'company_locks']),
  overspeed: () => ['overspeed', 'time_adjustments'],
  technical: () => ['calibrations'],
  speed: () => ['detailed_speed'],
  gnss: () => ['specific_conditions', 'gnss', 'borders', 'loads'],
};

/** Lengths of the lists of the current file as the views see it (the chosen period applied). */
function listLengths(page, whole) {
  return page.evaluate((all) => {
    const v = all ? window.KV.files[window.KV.current].summary : window.KV.curView();
    const n = (x) => (Array.isArray(x) ? x.length : 0);
    const o = v.overview || {};
    return {
      card: v.kind === 'card',
      vehicles: n(v.vehicles), cards: n(v.card_iw), places: n(v.places), events: n(v.events), faults: n(v.faults),
      controls: v.kind === 'card' ? n(v.controls) : n(o.controls), company_locks: n(o.company_locks),
      overspeed: n(v.overspeed), time_adjustments: n(v.time_adjustments), calibrations: n((v.technical || {}).calibrations),
      detailed_speed: n(v.detailed_speed), specific_conditions: n(v.specific_conditions), gnss: n(v.gnss), borders: n(v.borders),
      loads: n(v.loads),
    };
  }, !!whole);
}

/** Opens a tab by a click inside the page and returns the milliseconds until its body is laid out. */
function openTab(page, key) {
  return page.evaluate((k) => {
    const t0 = performance.now();
    document.querySelector('.tab[data-tab="' + k + '"]').click();
    void document.querySelector('.tabbody').getBoundingClientRect().height;
    return performance.now() - t0;
  }, key);
}

const rowsOf = (page, list) => page.locator('.tabbody .rlist[data-list="' + list + '"] table.tbl tbody tr').count();

/** Checks one list of the open tab against its expected length, going through its pages. */
async function checkList(page, list, expected) {
  const block = page.locator('.tabbody .rlist[data-list="' + list + '"]');
  assert.equal(await block.count(), 1, 'one block for ' + list);
  if (expected === 0) {
    assert.equal(await block.locator('.empty').innerText(), 'Няма записи.', list + ' is empty');
    assert.equal(await block.locator('table').count(), 0);
    return;
  }
  const pages = Math.ceil(expected / PAGE);
  const select = block.locator('select.rpsel');
  if (pages === 1) {
    assert.equal(await select.count(), 0, list + ' has no pager');
    assert.equal(await rowsOf(page, list), expected, list);
    return;
  }
  assert.equal(await select.locator('option').count(), pages, list + ' pages');
  assert.equal(await rowsOf(page, list), PAGE, list + ' first page');
  await select.selectOption(String(pages - 1));
  assert.equal(await rowsOf(page, list), expected - (pages - 1) * PAGE, list + ' last page');
  await page.locator('.tabbody .rlist[data-list="' + list + '"] select.rpsel').selectOption('0');
  assert.equal(await rowsOf(page, list), PAGE);
}

/** Every record tab of the current file: lists, counts in the tab strip, timing. */
async function checkRecordTabs(page, label, diag) {
  const lengths = await listLengths(page);
  const tabs = await page.locator('.tabs .tab[data-tab]').evaluateAll((ts) => ts.map((t) => t.dataset.tab));
  for (const key of tabs.filter((t) => RECORD_TABS.includes(t))) {
    const ms = await openTab(page, key);
    diag(label + ' · ' + key + ': ' + ms.toFixed(1) + ' ms');
    assert.equal(await page.locator('.tab.active').getAttribute('data-tab'), key);
    const lists = TAB_LISTS[key](lengths.card);
    const shown = await page.locator('.tabbody .rlist').evaluateAll((ls) => ls.map((l) => l.dataset.list));
    assert.deepEqual(shown, lists, label + ' · ' + key + ' lists');
    for (const list of lists) await checkList(page, list, lengths[list]);
    const counted = key === 'gnss' ? lists.reduce((a, l) => a + lengths[l], 0) : lengths[lists[0]];
    assert.equal(await page.locator('.tab.active .cnt').innerText(), String(counted), key + ' count in the tab');
    assert.equal(await page.locator('.tabbody > .err').count(), 0, key + ' rendered');
  }
  return tabs;
}

const openFile = (page, file) => tryOpen(page, file, 120000);

describe('record tabs in the browser', { skip: bins.skip }, () => {
  const consoleErrors = [];
  const files = {};
  const ui = browserSession(bins, {
    prepare: (dir) => {
      const make = (name, args, input) => { files[name] = synthFile(bins.dddsynth, dir, name, args, input); };
      make('C_GEORGI_YEAR.ddd', ['card'], JSON.stringify(yearCard()));
      make('V_PB7777XK_MONTH.ddd', ['vu'], JSON.stringify(monthUnit()));
      make('V_DEMO.ddd', ['demo-vu']);
      make('C_DEMO.ddd', ['demo-card']);
    },
    preparePage: (page) => page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); }),
  });
  let page;
  before(() => { page = ui.page; });

  const noErrors = () => {
    assertNoScriptErrors(ui);
    assert.deepEqual(consoleErrors, []);
  };

  test('the year card: every record tab lists the summary, a page of 200 at a time', async (t) => {
    await openFile(page, files['C_GEORGI_YEAR.ddd']);
    assert.match(await page.locator('.head .sub').innerText(), / 366 дни /);
    const tabs = await checkRecordTabs(page, 'year card', (m) => t.diagnostic(m));
    assert.deepEqual(tabs.filter((k) => RECORD_TABS.includes(k)), ['vehicles', 'places', 'events', 'faults', 'controls', 'gnss']);

    await page.locator('.tab[data-tab="vehicles"]').click();
    // 200 vehicles of 700 + i km, one of them with an unknown distance.
    const known = Array.from({ length: 200 }, (_, i) => 700 + i).filter((_, i) => i !== 7).reduce((a, b) => a + b, 0);
    assert.equal((await page.locator('.tabbody .rsum').innerText()).replace(/\s/g, ''), 'Изминати:' + known + 'км');
    await page.locator('.tab[data-tab="events"]').click();
    const kinds = await page.locator('.tabbody tbody tr td:nth-child(4)').allInnerTexts();
    assert.ok(kinds.some((k) => k.endsWith('(0x05)')), kinds.join('|'));
    assert.ok(kinds.some((k) => k.endsWith('(0x0B)')), kinds.join('|'));
    await page.locator('.tab[data-tab="places"]').click();
    const countries = await page.locator('.tabbody tbody tr td:nth-child(3)').allInnerTexts();
    assert.equal(countries.filter((c) => / \/ регион 3$/.test(c)).length, 1, countries.join('|'));
    assert.ok(countries.includes('BG'));
    await page.locator('.tab[data-tab="gnss"]').click();
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    const top = (await page.locator('.tabs').boundingBox()).y;
    await page.screenshot({ path: path.join(ARTIFACTS, 'records-year-card-gnss.png'), fullPage: true, clip: { x: 0, y: top, width: 1366, height: 900 } });
    noErrors();
  });

  test('the month unit: detailed speed in pages with its chart, and the other record tabs', async (t) => {
    await openFile(page, files['V_PB7777XK_MONTH.ddd']);
    const tabs = await checkRecordTabs(page, 'month unit', (m) => t.diagnostic(m));
    assert.deepEqual(tabs.filter((k) => RECORD_TABS.includes(k)),
      ['cards', 'places', 'events', 'faults', 'controls', 'overspeed', 'technical', 'speed', 'gnss']);

    await page.locator('.tab[data-tab="speed"]').click();
    const blocks = 30 * (240 + 240 + 110);
    assert.equal(await page.locator('.tabbody > .note').innerText(),
      'Подробна скорост (км/ч, по секунди), последните ' + blocks + ' минути с движение.');
    const first = page.locator('.tabbody tbody tr').first();
    assert.match(await first.locator('td').first().innerText(), /^30\.04\.2024 19:19$/, 'newest minute first, local time');
    // The minute 979 of the last day: speeds 60 + ((979 * 7 + i) % 31).
    const speeds = Array.from({ length: 60 }, (_, i) => 60 + ((979 * 7 + i) % 31));
    const cells = await first.locator('td').allInnerTexts();
    assert.equal(cells[1], String(Math.max(...speeds)));
    assert.equal(cells[2], String(Math.round(speeds.reduce((a, b) => a + b, 0) / 60)));
    assert.equal(cells[3], speeds.join(' '));
    const range = () => page.locator('.spchart svg').getAttribute('aria-label');
    const newest = await range();
    assert.match(newest, /^Подробна скорост \(км\/ч\): \d\d\.\d\d\.2024 \d\d:\d\d – 30\.04\.2024 19:20$/);
    assert.ok(await page.locator('.spchart path.spband').getAttribute('d'));
    assert.equal(await page.locator('.spchart line.splimit').count(), 1, 'the authorised speed of the calibration');

    await page.selectOption('#tzSel', 'UTC');
    assert.equal(await page.locator('.tabbody tbody tr td').first().innerText(), '30.04.2024 16:19', 'times follow the chosen zone');
    assert.match(await range(), / – 30\.04\.2024 16:20$/);
    await page.selectOption('#tzSel', 'Europe/Sofia');
    assert.equal(await range(), newest);

    await page.locator('.rlist[data-list="detailed_speed"] .rpbtn.next').click();
    assert.notEqual(await range(), newest, 'the chart follows the page');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('next')), true, 'focus stays on the pager');
    assert.equal(await page.locator('.rlist[data-list="detailed_speed"] select.rpsel').inputValue(), '1');
    await page.locator('.rlist[data-list="detailed_speed"] .rpbtn.prev').click();
    assert.equal(await range(), newest);
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, 'records-month-unit-speed.png') });

    await page.locator('.tab[data-tab="cards"]').click();
    const open = page.locator('.tabbody tbody tr').first().locator('td');
    assert.equal(await open.nth(4).innerText(), '', 'the card still in the unit has no withdrawal');
    assert.equal(await open.nth(5).innerText(), '', 'and no duration');
    assert.equal(await page.locator('.tabbody tbody tr').nth(1).locator('td').nth(5).innerText(), '11:40');

    await page.locator('.tab[data-tab="controls"]').click();
    const locks = page.locator('.rlist[data-list="company_locks"] tbody tr');
    assert.deepEqual(await locks.nth(0).locator('td').nth(1).innerText(), '10.01.2024 11:00');
    assert.equal(await locks.nth(1).locator('td b').innerText(), 'активно');

    await page.locator('.tab[data-tab="overspeed"]').click();
    assert.match(await page.locator('.tabbody .rsum').innerText(),
      /^Последен контрол на превишаването: 21\.04\.2024 13:00 · Първо превишаване след него: 23\.04\.2024 09:40 · Брой: 2$/);
    noErrors();
  });

  test('screenshots of every record tab of a card and of a unit', async () => {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    for (const [name, file] of [['card', files['C_DEMO.ddd']], ['unit', files['V_DEMO.ddd']]]) {
      await openFile(page, file);
      const tabs = await page.locator('.tabs .tab[data-tab]').evaluateAll((ts) => ts.map((x) => x.dataset.tab));
      for (const key of tabs.filter((k) => RECORD_TABS.includes(k))) {
        await page.locator('.tab[data-tab="' + key + '"]').click();
        await page.screenshot({ path: path.join(ARTIFACTS, 'records-' + name + '-' + key + '.png'), fullPage: true });
        assert.ok((await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth)) <= 0,
          name + ' ' + key + ': no sideways scrolling of the page');
      }
    }
    noErrors();
  });

  describe('real sample downloads', { skip: samples.length ? false : 'no sample downloads in ' + SAMPLES_DIR }, () => {
    for (const file of samples) {
      test(path.relative(SAMPLES_DIR, file), async (t) => {
        await openFile(page, file);
        if (await page.locator('#status.err').count()) {
          t.diagnostic('refused: ' + (await page.locator('#status').innerText()));
          await page.evaluate(() => window.KV.status(''));
          return;
        }
        await checkRecordTabs(page, path.basename(file), (m) => t.diagnostic(m));
        // The analysis period never shortens the record lists.
        const whole = await listLengths(page, true);
        for (const b of await page.locator('.pbtn').all()) {
          await b.click();
          assert.deepEqual(await listLengths(page), whole, await page.locator('.pbtn.active').innerText());
        }
        await checkRecordTabs(page, path.basename(file) + ' · ' + (await page.locator('.pbtn.active').innerText()), () => {});
        await page.locator('.ftab.active .fclose').click();
        noErrors();
      });
    }
  });
});
