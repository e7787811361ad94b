// The deadlines card, the merge panel and the card–vehicle cross-check in a
// real browser against the real program (kestrelview -no-window, dddparser):
// a synthetic card and a synthetic unit that share sessions, and the two real
// downloads of one vehicle from ../shared/samples when they are there.
//
//   KV_BIN_DIR=<build>/bin [KV_SAMPLES_DIR=../shared/samples] node --test tests/js/e2e/
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { binaries, synthFile, browserSession, assertNoScriptErrors, openFiles, ARTIFACTS, SAMPLES_DIR } from './harness.mjs';

const bins = binaries();
const pair = ['es-vu-gen1-4449KCW-2022.ddd', 'es-vu-gen1-4449KCW-2023.ddd'].map((f) => path.join(SAMPLES_DIR, 'vu', f));
const pairSkip = bins.skip || (pair.every((f) => fs.existsSync(f)) ? false : 'the 4449KCW pair is not in ' + SAMPLES_DIR);

const NUMBER = 'BG00000098765400';
const DATES = ['2024-03-04', '2024-03-05', '2024-03-06', '2024-03-07', '2024-03-08'];
const at = (date, min) => date + 'T' + String(Math.floor(min / 60)).padStart(2, '0') + ':' + String(min % 60).padStart(2, '0') + ':00Z';
// 06:00 work, 06:30 drive, 11:00 break, 11:45 drive, 16:00 work, 18:00 card out.
const shift = (breakAt = 660) => [[360, 'work'], [390, 'drive'], [breakAt, 'rest'], [705, 'drive'], [960, 'work'], [1080, 'rest', false]];

// A working week of one driver in CA1234AB, from the card's side (or the same driver's week in
// February, downloaded on its own).
function cardDescription(dates = DATES, lastDownload = '2024-03-01T10:00:00Z') {
  return {
    generation: 1,
    code_page: 5,
    card: { number: NUMBER, nation: 7, authority: 'ИААА', issue: '2022-02-01T09:00:00Z', validity_begin: '2022-02-01T00:00:00Z', expiry: '2027-01-31T23:59:59Z' },
    holder: { surname: 'ДИМИТРОВ', first_names: 'ПЕТЪР', birth_date: '1979-11-23', language: 'bg' },
    days: dates.map((date) => ({
      date, distance: 500,
      changes: [{ min: 0, act: 'rest', card: false }, ...shift().map(([min, act, card]) => ({ min, act, card: card !== false }))],
    })),
    vehicles: dates.map((date, i) => ({
      registration: 'CA1234AB', nation: 7, first_use: at(date, 360), last_use: at(date, 1080),
      odometer_begin: 400000 + i * 500, odometer_end: 400500 + i * 500,
    })),
    last_download: lastDownload,
  };
}

// The same week from the unit's side: Tuesday's drive is 20 minutes longer, Wednesday has no
// session of the card, and Friday 1 March is a session before the card's data begin.
function vuDescription() {
  const card = { type: 1, nation: 7, number: NUMBER, generation: 1 };
  const days = ['2024-03-01', ...DATES].map((date, i) => {
    const none = date === '2024-03-06';
    const changes = [{ min: 0, act: 'rest', card: false }, { min: 0, act: 'rest', slot: 'codriver', card: false }];
    if (!none) changes.push(...shift(date === '2024-03-05' ? 680 : 660).map(([min, act, c]) => ({ min, act, card: c !== false })));
    const d = { date, odometer: 399000 + i * 500, changes };
    if (!none) {
      d.card_iw = [{
        surname: 'ДИМИТРОВ', first_names: 'ПЕТЪР', card, expiry: '2027-01-31T23:59:59Z', inserted: at(date, 360),
        odometer_in: 399000 + i * 500, slot: 0, withdrawn: at(date, 1080), odometer_out: 399500 + i * 500, manual: 0,
      }];
    }
    return d;
  });
  return {
    generation: '2v2',
    code_page: 5,
    vehicle: { vin: 'WDB9634031L123456', registration: 'CA1234AB', nation: 7 },
    current_time: '2024-03-08T20:00:00Z', downloadable_from: '2024-03-01T00:00:00Z', downloadable_to: '2024-03-08T20:00:00Z',
    last_download: { time: '2024-02-01T08:00:00Z', by: 'Транс ЕООД' },
    days,
    technical: { manufacturer: 'Demo', calibrations: [{ purpose: 3, workshop: 'Тахо Сервиз', vin: 'WDB9634031L123456', registration: 'CA1234AB', nation: 7, old_time: '2022-01-10T08:00:00Z', new_time: '2022-01-10T08:00:00Z', next: '2024-01-10T08:00:00Z' }] },
  };
}

async function shot(page, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: path.join(ARTIFACTS, name), fullPage: true });
}

describe('deadlines and cross-check of a synthetic card and unit', { skip: bins.skip }, () => {
  let cardFile;
  let vuFile;
  let februaryFile;
  const ui = browserSession(bins, {
    prepare: (dir) => {
      cardFile = synthFile(bins.dddsynth, dir, 'C_PETAR_20240308.ddd', ['card'], JSON.stringify(cardDescription()));
      vuFile = synthFile(bins.dddsynth, dir, 'V_CA1234AB_20240308.ddd', ['vu'], JSON.stringify(vuDescription()));
      februaryFile = synthFile(bins.dddsynth, dir, 'C_PETAR_20240209.ddd', ['card'],
        JSON.stringify(cardDescription(['2024-02-05', '2024-02-06', '2024-02-07', '2024-02-08', '2024-02-09'], '2024-02-01T10:00:00Z')));
    },
  });
  let page;
  before(() => { page = ui.page; });

  test('a card alone has deadlines and no cross tab', async () => {
    await openFiles(page, [cardFile]);
    await page.selectOption('#tzSel', 'UTC');
    const lines = await page.locator('.deadlines .dl').allInnerTexts();
    assert.equal(lines.length, 3, lines.join('\n'));
    // The file begins on 4 March: the two days after the previous download are unknown, not idle.
    assert.match(lines[0], /^✔ Интервал между изтеглянията на картата\s+01\.03\.2024 → 08\.03\.2024: 5 дни с дейност \(макс\. 28\)$/);
    assert.match(lines[1], /^. Следващо изтегляне на картата \(28 дни с дейност\)\s+до 31\.03\.2024 — .+\(вече 5 дни с дейност; дните без дейност отместват срока\)$/);
    assert.match(lines[2], /^. Валидност на картата\s+до 31\.01\.2027 — /);
    assert.equal(await page.locator('.tab[data-tab="cross"]').count(), 0);
    assert.equal(await page.locator('.mergepanel').count(), 0, 'one download, no merge offer');
    // The card, the panels and the tab strip come in this order.
    const order = await page.locator('#view > section, #view > nav').evaluateAll((els) => els.map((e) => e.className));
    assert.deepEqual(order.slice(0, 4), ['card head', 'card deadlines', 'card range', 'tabs']);
  });

  test('with the unit open, the cross tab compares the sessions', async () => {
    await openFiles(page, [vuFile]);
    const vuLines = await page.locator('.deadlines .dl').allInnerTexts();
    assert.ok(vuLines.some((l) => /^✔ Интервал между изтеглянията на ТУ\s+01\.02\.2024 → 08\.03\.2024: 5 дни с дейност \(макс\. 90\)/.test(l)), vuLines.join('\n'));
    assert.ok(vuLines.some((l) => /^✖ Калибриране към момента на изтеглянето\s+вече изтекло \(срок 10\.01\.2024, изтеглено 08\.03\.2024\)$/.test(l)), vuLines.join('\n'));
    await shot(page, 'deadlines-vu.png');

    await page.locator('.ftab[data-file="0"]').click();
    const tab = page.locator('.tab[data-tab="cross"]');
    assert.equal(await tab.innerText(), 'Карта ↔ ТУ (1)');
    await tab.click();
    const body = page.locator('.tabbody[data-body="cross"]');
    assert.match(await body.locator('h3').innerText(), /^🚚 CA1234AB \(BG\) — V_CA1234AB_20240308\.ddd\s+2 различия$/);
    const rows = await body.locator('tbody tr').evaluateAll((trs) => trs.map((tr) => Array.from(tr.cells, (td) => td.innerText.trim())));
    assert.deepEqual(rows, [
      ['08.03.2024 06:00', '08.03.2024 18:00', 'Шофьор', '8:45 / 8:45', '2:30 / 2:30', '0:00 / 0:00', 'съвпада'],
      ['07.03.2024 06:00', '07.03.2024 18:00', 'Шофьор', '8:45 / 8:45', '2:30 / 2:30', '0:00 / 0:00', 'съвпада'],
      ['06.03.2024 06:00', '06.03.2024 18:00', '', '', '', '', 'няма я в ТУ'],
      ['05.03.2024 06:00', '05.03.2024 18:00', 'Шофьор', '8:45 / 9:05', '2:30 / 2:30', '0:00 / 0:00', 'различие'],
      ['04.03.2024 06:00', '04.03.2024 18:00', 'Шофьор', '8:45 / 8:45', '2:30 / 2:30', '0:00 / 0:00', 'съвпада'],
      ['01.03.2024 06:00', '01.03.2024 18:00', 'Шофьор', '', '', '', 'извън общите данни'],
    ]);
    await shot(page, 'cross-card.png');

    // From the unit's side the same check names the card holder.
    await page.locator('.ftab[data-file="1"]').click();
    await page.locator('.tab[data-tab="cross"]').click();
    assert.match(await page.locator('.tabbody[data-body="cross"] h3').innerText(), /^🪪 ПЕТЪР ДИМИТРОВ — C_PETAR_20240308\.ddd\s+2 различия$/);
    assert.equal(await page.locator('.tabbody[data-body="cross"] tbody tr').count(), 6);

    // Closing the card removes the tab; the view falls back to the days.
    await page.locator('.ftab[data-file="0"] .fclose').click();
    assert.equal(await page.locator('.tab[data-tab="cross"]').count(), 0);
    assert.equal(await page.locator('.tab.active').getAttribute('data-tab'), 'days');
    assertNoScriptErrors(ui);
  });

  test('two downloads of the card merge into one history that the unit is checked against', async () => {
    await openFiles(page, [februaryFile, cardFile]);
    assert.match(await page.locator('.mergepanel.offer').innerText(), /^Отворени са 2 изтегляния на същата карта на водача\./);
    await page.locator('#mergeBtn').click();
    await page.locator('.ftab[data-file="3"]').waitFor({ timeout: 60000 });
    assert.equal(await page.locator('.ftab.active .fname').innerText(), 'ПЕТЪР ДИМИТРОВ — обединени 2 файла');
    const items = await page.locator('.mergepanel.merged li').allInnerTexts();
    assert.deepEqual(items.slice(0, 3), [
      'C_PETAR_20240209.ddd — данни 05.02.2024 – 09.02.2024',
      'C_PETAR_20240308.ddd — данни 04.03.2024 – 08.03.2024',
      '✖ Няма изтегляне, което да покрива 09.02.2024 – 04.03.2024: това време изглежда като почивка, проверката там е непълна.',
    ]);
    const first = await page.locator('.deadlines .dl').first().innerText();
    assert.match(first, /^✔ Интервали между изтеглянията на картата\s+всички в срок \(най-много 5 дни с дейност, макс\. 28\); 2 дни без дейност не се броят$/);
    // The downloads of the card give way to their merged history as the unit's partner.
    assert.equal(await page.locator('.tab[data-tab="cross"]').innerText(), 'Карта ↔ ТУ (1)');
    await page.locator('.tab[data-tab="cross"]').click();
    // The merged history reaches back to February, so the unit's session of 1 March now falls inside
    // the card's data, in the gap between the downloads where the card recorded nothing.
    const body = page.locator('.tabbody[data-body="cross"]');
    assert.match(await body.locator('h3').innerText(), /^🚚 CA1234AB \(BG\) — V_CA1234AB_20240308\.ddd\s+3 различия$/);
    const results = await body.locator('tbody tr').evaluateAll((trs) => trs.map((tr) => tr.cells[0].innerText + ' ' + tr.cells[3].innerText + ' ' + tr.cells[6].innerText));
    assert.deepEqual(results.slice(3), ['05.03.2024 06:00 8:45 / 9:05 различие', '04.03.2024 06:00 8:45 / 8:45 съвпада', '01.03.2024 06:00 0:00 / 8:45 различие']);
    await shot(page, 'merged-card-cross.png');
    await page.locator('.ftab[data-file="0"]').click();
    assert.equal(await page.locator('.tab[data-tab="cross"]').innerText(), 'Карта ↔ ТУ (1)');
    assertNoScriptErrors(ui);
  });
});

describe('merging the two real downloads of one vehicle', { skip: pairSkip }, () => {
  const ui = browserSession(bins);
  let page;
  before(() => { page = ui.page; });

  test('the panel offers the merge and one click opens one history with the gap', async () => {
    await openFiles(page, [pair[0]]);
    assert.equal(await page.locator('.mergepanel').count(), 0);
    await openFiles(page, [pair[1]]);
    const offer = page.locator('.mergepanel.offer');
    assert.match(await offer.innerText(), /^Отворени са 2 изтегляния на същото превозно средство\./);
    // The older download's deadlines give way to the newer one's.
    await page.locator('.ftab[data-file="0"]').click();
    assert.match(await page.locator('.deadlines .dtitle').innerText(), /отворен е по-нов файл от същата карта\/МПС/);
    assert.equal(await page.locator('.deadlines .dval b').count(), 0, 'no due dates in the older file');
    await shot(page, 'merge-offer.png');

    await page.locator('#mergeBtn').click();
    await page.locator('.ftab[data-file="2"]').waitFor({ timeout: 90000 });
    assert.equal(await page.locator('.ftab.active .ficon svg').count(), 1, 'a merged entry has the drawn icon');
    assert.match(await page.locator('.ftab.active .fname').innerText(), / — обединени 2 файла$/);
    assert.ok(await page.locator('#status').isHidden(), await page.locator('#status').innerText().catch(() => ''));
    const panel = page.locator('.mergepanel.merged');
    assert.match(await panel.innerText(), /^Обединена история от 2 изтегляния — правилата се проверяват веднъж/);
    const items = await panel.locator('li').allInnerTexts();
    assert.equal(items.length, 3, items.join('\n'));
    assert.match(items[0], /^es-vu-gen1-4449KCW-2022\.ddd — данни 30\.07\.2022 – 28\.08\.2022$/);
    assert.match(items[1], /^es-vu-gen1-4449KCW-2023\.ddd — данни 29\.03\.2023 – 27\.04\.2023$/);
    assert.equal(items[2], '✖ Няма изтегляне, което да покрива 28.08.2022 – 29.03.2023: това време изглежда като почивка, проверката там е непълна.');
    assert.match(await page.locator('.deadlines').innerText(), /Интервали между изтеглянията на ТУ/);
    await shot(page, 'merged-vu.png');

    // A second merge replaces the merged history instead of adding another.
    await page.locator('.ftab[data-file="0"]').click();
    await page.locator('#mergeBtn').click();
    await page.waitForFunction(() => document.querySelector('.ftab.active .ficon svg'), null, { timeout: 90000 });
    assert.equal(await page.locator('.ftab[data-file]').count(), 3);
    assertNoScriptErrors(ui);
  });
});
