// The compliance tabs in a real browser against the real program: the
// synthetic fortnight of a driver card and a vehicle unit with two drivers,
// driving without a card and a missing end country, whose findings are known.
//
//   KV_BIN_DIR=<build>/bin node --test tests/js/e2e/
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { binaries, synthFile, browserSession, assertNoScriptErrors, ARTIFACTS } from './harness.mjs';
import { checkComplianceTabs, expectedLists, setToggle, tabTables } from './compliance_checks.mjs';

const F = createRequire(import.meta.url)('../../../static/format.js');
const bins = binaries();

// Anna and Boris take turns in one lorry from Monday 4 to Friday 8 March 2024. On Wednesday the
// lorry is driven 19:00–19:30 UTC after Anna's card was withdrawn; on Thursday Boris enters no end country.
function vuDescription() {
  const day = (n) => '2024-03-' + String(4 + n).padStart(2, '0');
  const at = (n, m) => day(n) + 'T' + String(Math.floor(m / 60)).padStart(2, '0') + ':' + String(m % 60).padStart(2, '0') + ':00Z';
  const card = (number) => ({ type: 1, nation: 7, number, generation: 2 });
  const anna = card('BG00000011111100');
  const boris = card('BG00000022222200');
  const ch = (min, act, slot = 'driver', present = true) => ({ min, act, slot, card: present });
  const days = [];
  let odo = 200000;
  for (let n = 0; n < 7; n++) {
    if (n >= 5) {
      days.push({ date: day(n), odometer: odo, changes: [ch(0, 'rest', 'driver', false), ch(0, 'rest', 'codriver', false)] });
      continue;
    }
    const first = n % 2 === 0;
    const who = first ? anna : boris;
    const changes = [ch(0, 'rest', 'driver', false), ch(0, 'rest', 'codriver', false), ch(360, 'work'), ch(390, 'drive'),
      ch(660, 'rest'), ch(705, 'drive'), ch(960, 'work'), ch(990, 'drive'), ch(1050, 'work'), ch(1080, 'rest', 'driver', false)];
    if (n === 2) changes.push(ch(1140, 'drive', 'driver', false), ch(1170, 'rest', 'driver', false));
    const places = [{ card: who, time: at(n, 360), type: 0, country: 7, odometer: odo }];
    if (n !== 3) places.push({ card: who, time: at(n, 1080), type: 1, country: 7, odometer: odo + 500 });
    days.push({
      date: day(n), odometer: odo, changes, places,
      card_iw: [{
        surname: first ? 'Angelova' : 'Borisov', first_names: first ? 'Anna' : 'Boris', card: who, expiry: '2028-01-31T23:59:59Z',
        inserted: at(n, 360), odometer_in: odo, slot: 0, withdrawn: at(n, 1080), odometer_out: odo + 500,
        previous: { registration: 'CA1234AB', nation: 7, withdrawn: at(Math.max(0, n - 1), 1080) }, manual: 0,
      }],
    });
    odo += 500;
  }
  return {
    generation: '2v2',
    vehicle: { vin: 'WDB9634031L654321', registration: 'CB7777KT', nation: 7 },
    current_time: at(7, 480), downloadable_from: at(0, 0), downloadable_to: at(7, 480), card_slots: 0x04,
    days,
  };
}

/** Whole leva from a shown amount such as "1 300 лв". */
const leva = (shown) => Number(String(shown).replace(/[^\d]/g, ''));

describe('compliance tabs in the browser', { skip: bins.skip }, () => {
  const files = {};
  const ui = browserSession(bins, {
    prepare: (dir) => {
      for (const [name, args, input] of [['C_FORTNIGHT.ddd', ['demo-card']], ['V_CB7777KT.ddd', ['vu'], JSON.stringify(vuDescription())]]) {
        files[name] = synthFile(bins.dddsynth, dir, name, args, input);
      }
    },
  });
  let page;

  before(async () => {
    page = ui.page;
    await page.setInputFiles('#fileInput', Object.values(files));
    await page.locator('.ftab[data-file="1"]').waitFor();
  });


  const select = async (i) => {
    await page.locator('.ftab[data-file="' + i + '"]').click();
    await page.locator('.ftab.active[data-file="' + i + '"]').waitFor();
  };
  const allData = async () => {
    await page.locator('.pbtn[data-from=""]').click();
    await page.locator('.pbtn.active[data-from=""]').waitFor();
  };
  const summaryOf = (i) => page.evaluate((n) => window.KV.files[n].summary, i);

  test('the card lists every violation with its time, class badge and fine, and the total adds them up', async () => {
    await select(0);
    await allData();
    const want = await checkComplianceTabs(page);
    assert.ok(want.violations.length >= 10, 'the fortnight has known violations: ' + want.violations.length);
    const t = (await tabTables(page))['Нарушения'];
    F.setZone('Europe/Sofia');
    want.violations.forEach((v, i) => {
      const [time, category, , , , , verdict, eu, fine] = t.rows[i];
      assert.equal(time, F.dt(v.time), 'row ' + i);
      assert.equal(category, v.category, 'row ' + i);
      assert.equal(verdict, v.severity === 'bad' ? '✖ нарушение' : '△ внимание', 'row ' + i);
      assert.equal(eu, v.eu_label === null || v.eu_label === undefined ? '—' : v.eu || 'леко', 'row ' + i);
      if (v.severity === 'bad' && v.fine_bgn) assert.ok(fine.startsWith(F.lv(v.fine_bgn) + '≈ ' + F.eur(v.fine_eur)), 'row ' + i + ': ' + fine);
      else assert.equal(fine, '—', 'row ' + i);
    });
    const listed = t.rows.filter((r) => r[6] === '✖ нарушение' && r[8] !== '—').reduce((sum, r) => sum + leva(r[8].split('≈')[0]), 0);
    const total = leva(await page.locator('.finebox .fb-total').innerText());
    assert.equal(total, listed, 'the total is the sum of the listed fines');
    assert.equal(total, want.violations.filter((v) => v.severity === 'bad').reduce((s, v) => s + (v.fine_bgn || 0), 0));
    assert.ok(total > 0);
    const counts = await page.locator('.finebox .fb-class').allInnerTexts();
    const byEu = (c) => want.violations.filter((v) => v.severity === 'bad' && v.eu === c).length;
    assert.deepEqual(counts.map((s) => s.replace(/\s+/g, ' ')), ['MSI ' + byEu('MSI'), 'VSI ' + byEu('VSI'), 'SI ' + byEu('SI')]);
  });

  test('the card period after the previous download hides the earlier findings in the tabs and their labels', async () => {
    await select(0);
    const pd = (await summaryOf(0)).identity.last_card_download;
    await page.locator('.pbtn[data-from="' + pd + '"]').click();
    await page.locator('.pbtn.active[data-from="' + pd + '"]').waitFor();
    const want = await checkComplianceTabs(page);
    const all = expectedLists(await summaryOf(0), '');
    assert.ok(want.violations.length < all.violations.length, 'some findings lie before the previous download');
  });

  test('the vehicle unit: driver column, driving without a card and the missing country with its fine', async () => {
    await select(1);
    await allData();
    const want = await checkComplianceTabs(page);
    const t = (await tabTables(page))['Нарушения'];
    assert.equal(t.head[0], 'Водач');
    const nocard = t.rows.filter((r) => r[2] === 'Шофиране без карта');
    assert.equal(nocard.length, 1);
    assert.equal(nocard[0][0], '—', 'driving without a card belongs to no driver');
    assert.equal(nocard[0][1], F.dt('2024-03-06T19:00:00Z'));
    assert.equal(nocard[0][8], 'VSI');
    assert.match(nocard[0][9], /^500 лв≈ 255,65 €/);
    const country = t.rows.filter((r) => r[2] === 'Държава начало/край');
    assert.deepEqual(country.map((r) => [r[0], r[8], r[9].split('≈')[0]]), [['Boris Borisov', '—', '100 лв']]);
    assert.deepEqual([...new Set(want.violations.map((v) => v.driver).filter(Boolean))].sort(), ['Anna Angelova', 'Boris Borisov']);

    await page.locator('.tab[data-tab="countries"]').click();
    await setToggle(page, 'onlyMissing', true);
    assert.match(await page.locator('.chead .cline').innerText(),
      /^Пропуснати: 1 от 5 сесии · глоба до 100 лв \(100 лв за всеки работен ден, чл\. 93в, ал\. 16 ЗАвП\)$/);
    const only = (await tabTables(page))[''];
    assert.equal(only.rows.length, 1);
    assert.deepEqual([only.rows[0][0], only.rows[0][5]], ['Boris BorisovBG00000022222200 (BG)', '✖ НЕ Е ВЪВЕДЕНА']);
    await setToggle(page, 'onlyMissing', false);
    assert.equal((await tabTables(page))[''].rows.length, 5);
  });

  test('the toggles hide and show rows, keep the warn count, and hold for every open file', async () => {
    await select(1);
    await allData();
    const s = await summaryOf(1);
    const all = expectedLists(s, '');
    const warn = all.violations.filter((v) => v.severity !== 'bad').length;
    assert.ok(warn > 0 && all.timeBad > 0);

    await page.locator('.tab[data-tab="violations"]').click();
    await setToggle(page, 'violShowWarn', false);
    assert.equal((await tabTables(page))['Нарушения'].rows.length, all.timeBad);
    assert.ok((await page.locator('.badges .badge').allInnerTexts()).includes('За внимание: ' + warn));

    await page.locator('.tab[data-tab="rests"]').click();
    await setToggle(page, 'restOnlyBad', true);
    const reduced = all.rests.filter((r) => r.status === 'bad' || r.status === 'warn').length;
    assert.ok(reduced > 0, 'the unit has reduced weekly rests');
    assert.equal((await tabTables(page))['Дневни и седмични почивки'].rows.length, reduced);

    // The fortnight's rests are all regular: with the toggle on, the card lists none of them.
    await select(0);
    await allData();
    assert.equal(await page.locator('#restOnlyBad').isChecked(), true, 'the rests toggle holds for the other file');
    const card = expectedLists(await summaryOf(0), '');
    assert.ok(card.rests.length > 0);
    assert.equal(card.rests.filter((r) => r.status === 'bad' || r.status === 'warn').length, 0);
    assert.equal(await page.locator('.tabbody p.empty').first().innerText(), 'Няма почивки за показване.');
    await page.locator('.tab[data-tab="violations"]').click();
    assert.equal(await page.locator('#violShowWarn').isChecked(), false);
    assert.equal((await tabTables(page))['Нарушения'].rows.length, card.timeBad);
    await setToggle(page, 'violShowWarn', true);
    assert.equal((await tabTables(page))['Нарушения'].rows.length, card.violations.length);
    await page.locator('.tab[data-tab="rests"]').click();
    await setToggle(page, 'restOnlyBad', false);
    assert.equal((await tabTables(page))['Дневни и седмични почивки'].rows.length, card.rests.length);
  });

  test('screenshots of the three tabs of the card and the unit, without a script error', async () => {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    for (const [i, name] of [[0, 'card'], [1, 'vu']]) {
      await select(i);
      await allData();
      for (const tab of ['countries', 'rests', 'violations']) {
        await page.locator('.tab[data-tab="' + tab + '"]').click();
        await page.locator('.tabbody[data-body="' + tab + '"]').waitFor();
        await page.screenshot({ path: path.join(ARTIFACTS, 'compliance-' + name + '-' + tab + '.png'), fullPage: true });
      }
    }
    assertNoScriptErrors(ui);
  });
});
