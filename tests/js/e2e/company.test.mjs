// The company table in the browser against the real program: a folder of
// synthetic downloads of three drivers and two vehicles (some downloaded
// twice, one file without an extension in a subfolder), one broken file and a
// note; the table against each row's own report and against
// `kestrelview analyze --merge` on the same folder.
//
//   KV_BIN_DIR=<build>/bin node --test tests/js/e2e/company.test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { binaries, browserSession, assertNoScriptErrors, ARTIFACTS, SAMPLES_DIR, sampleFiles } from './harness.mjs';
import { driver, vehicle, writeCard, writeUnit, mondayOf } from './fleet-fixtures.mjs';

const bins = binaries();
const DAY = 86400000;

// Day numbers from a Monday some four months back; T is today.
const today = new Date().toISOString().slice(0, 10);
const base = mondayOf(new Date(Date.now() - 125 * DAY).toISOString().slice(0, 10));
const T = Math.round((Date.parse(today) - Date.parse(base)) / DAY);

// Who is downloaded when, and whether the next download is overdue today.
const FOLDER = {
  cards: [
    { who: 0, files: [['c_ivanov_1.ddd', T - 60, T - 33], ['more/c_ivanov_2.ddd', T - 27, T - 1]], overdue: false, gaps: 1 },
    { who: 1, files: [['c_petrov.ddd', T - 70, T - 43]], overdue: true, gaps: 0 },
    // No extension: taken for its content, as the command line takes it.
    { who: 2, files: [['more/deep/C_GEORGIEV', T - 40, T - 13], ['c_georgiev.DDD', T - 30, T - 10]], overdue: false, gaps: 0 },
  ],
  units: [
    { which: 0, by: 0, files: [['v_cb1000_1.ddd', T - 120, T - 93], ['v_cb1000_2.ddd', T - 100, T - 95]], overdue: true },
    { which: 1, by: 1, files: [['v_cb1001.ddd', T - 30, T - 3]], overdue: false },
  ],
};

function prepareFolder(dir) {
  const root = path.join(dir, 'company');
  for (const c of FOLDER.cards) for (const [name, a, b] of c.files) writeCard(bins.dddsynth, root, name, base, driver(c.who), a, b);
  for (const u of FOLDER.units) {
    for (const [name, a, b] of u.files) writeUnit(bins.dddsynth, root, name, base, vehicle(u.which), driver(u.by), a, b);
  }
  // A card cut after its first bytes, and a note that is no download at all.
  const card = fs.readFileSync(path.join(root, 'c_petrov.ddd'));
  fs.writeFileSync(path.join(root, 'broken.ddd'), card.subarray(0, 200));
  fs.writeFileSync(path.join(root, 'notes.txt'), 'downloaded on Monday\n');
  return root;
}

/** Counts and fines of a summary's infringements, as the report in the page lists them. */
function reportCounts(summary) {
  const c = { msi: 0, vsi: 0, si: 0, mi: 0, fineBgn: 0 };
  for (const v of summary.time_report.violations) {
    if (v.severity !== 'bad') continue;
    if (v.eu === 'MSI') c.msi++;
    else if (v.eu === 'VSI') c.vsi++;
    else if (v.eu === 'SI') c.si++;
    else if (v.eu_label !== null && v.eu_label !== undefined) c.mi++;
    c.fineBgn += Number(v.fine_bgn) || 0;
  }
  return c;
}

/** One CSV line of the page's format: quoted fields, ";" between them. */
function csvLine(line) {
  const out = [];
  const re = /"((?:[^"]|"")*)"(;|$)/g;
  let m;
  while ((m = re.exec(line)) && m[0] !== '') out.push(m[1].replace(/""/g, '"'));
  return out;
}

/** The table's rows as the page holds them. */
function tableRows(page) {
  return page.evaluate(() => window.KV.state.fleet.rows.map((r) => ({
    kind: r.kind, name: r.name, number: r.number, holder: r.holder, from: r.from, to: r.to, msi: r.msi, vsi: r.vsi, si: r.si,
    mi: r.mi, fineBgn: r.fineBgn, fineEur: r.fineEur, dueState: r.dueState, files: r.files.length, gaps: r.gaps.length,
    gapDays: r.gapDays, noData: r.noData,
  })));
}

/** `kestrelview analyze --merge` on the folder: the rows it reports and the files it could not analyse. */
function analyzeMerge(folder) {
  const r = spawnSync(bins.kestrelview, ['analyze', '--merge', '--format', 'json', folder], { encoding: 'utf8', maxBuffer: 64 << 20 });
  assert.ok(r.status >= 0 && r.status <= 2 && r.stdout, 'analyze exited ' + r.status + ': ' + r.stderr);
  const cli = JSON.parse(r.stdout);
  assert.deepEqual(cli.merge_refusals, []);
  const rows = cli.files.filter((f) => !f.error).map((f) => ({
    holder: f.holder, from: f.from, to: f.to, msi: f.summary.MSI, vsi: f.summary.VSI, si: f.summary.SI, mi: f.summary.minor,
    fineBgn: f.summary.fine_bgn, fineEur: f.summary.fine_eur, files: f.merged_from ? f.merged_from.length : 1,
  }));
  return { status: r.status, rows, errors: cli.files.filter((f) => f.error).map((f) => path.basename(f.file)) };
}

/** The rows of the table and of the command line agree, row for row (in any order). */
function assertSameRows(table, cli) {
  const key = (x) => [x.holder, x.from, x.to, x.msi, x.vsi, x.si, x.mi, x.fineBgn, x.fineEur, x.files].join('|');
  assert.deepEqual(table.map(key).sort(), cli.map(key).sort());
}

/** Picks a folder with the folder button and waits until the table is drawn. */
async function openFolder(page, folder) {
  await page.setInputFiles('#folderInput', folder);
  await page.waitForFunction(() => window.KV.state.fleet && window.KV.state.fleet.rows && document.querySelector('.fl-table'),
    null, { timeout: 180000 });
}

describe('company table', { skip: bins.skip }, () => {
  let folder;
  const ui = browserSession(bins, { prepare: (dir) => { folder = prepareFolder(dir); } });
  const rows = () => tableRows(ui.page);

  test('a folder gives one row per card and unit, each as its own report, the bad file listed', async () => {
    const { page } = ui;
    await openFolder(page, folder);
    assert.match(await page.locator('.fl-progress').innerText(), /Файлове: 9 \/ 9 · обединени: 3 \/ 3 · готово/);
    assert.equal(await page.locator('.fl-table tbody tr.fl-row').count(), 5);
    const bad = await page.locator('.fl-bad li').allInnerTexts();
    assert.equal(bad.length, 1, bad.join('\n'));
    assert.match(bad[0], /^company\/broken\.ddd: \S/);

    const table = await rows();
    const want = [
      ...FOLDER.cards.map((c) => ({ kind: 'card', number: driver(c.who).number, files: c.files.length, overdue: c.overdue })),
      ...FOLDER.units.map((u) => ({ kind: 'vu', number: vehicle(u.which).vin, files: u.files.length, overdue: u.overdue })),
    ];
    assert.deepEqual(table.map((r) => r.number).sort(), want.map((w) => w.number).sort());
    for (const w of want) {
      const i = table.findIndex((r) => r.number === w.number);
      const r = table[i];
      assert.equal(r.files, w.files, w.number);
      assert.equal(r.dueState === 'bad', w.overdue, w.number + ' overdue');
      const cell = page.locator('tr.fl-row[data-row="' + i + '"] td.fl-due');
      assert.equal(await cell.evaluate((el) => el.classList.contains('bad')), w.overdue);
      assert.equal(await cell.evaluate((el) => getComputedStyle(el).color === 'rgb(204, 0, 0)'), w.overdue, 'red when past');

      // The row opens its report (merged by the host when there are two files): the same counts and fines.
      const tabs = await page.locator('.ftab[data-file]').count();
      await page.locator('tr.fl-row[data-row="' + i + '"]').click();
      await page.locator('.ftab[data-file]').nth(tabs).waitFor({ timeout: 60000 });
      const summary = await page.evaluate(() => window.KV.files[window.KV.current].summary);
      assert.equal(summary.merge ? summary.merge.files.length : 1, w.files, w.number);
      assert.deepEqual(reportCounts(summary), { msi: r.msi, vsi: r.vsi, si: r.si, mi: r.mi, fineBgn: r.fineBgn }, w.number);
      assert.ok(r.msi + r.vsi + r.si + r.mi > 0, w.number + ' has infringements to compare');
      assert.equal(r.from, summary.days[0].date);
      assert.equal(r.to, summary.days[summary.days.length - 1].date);
    }
    const ivanov = table.find((r) => r.number === driver(0).number);
    assert.deepEqual([ivanov.gaps, ivanov.gapDays, ivanov.noData], [1, 5, 0], 'the five days between the two downloads are one gap');
    assert.match(await page.locator('tr.fl-row[data-row="' + table.indexOf(ivanov) + '"]').innerText(), /1 пропуск \(5 дни\)/);

    // Filters and order, drawn in place.
    await page.check('#flDue');
    assert.deepEqual((await page.locator('tr.fl-row td.fl-due').evaluateAll((els) => els.map((e) => e.className))).sort(),
      ['fl-due bad', 'fl-due bad']);
    await page.uncheck('#flDue');
    await page.fill('#flFilter', 'petrov');
    assert.equal(await page.locator('tr.fl-row').count(), 1);
    assert.match(await page.locator('tr.fl-row').innerText(), /IVAN PETROV/);
    await page.fill('#flFilter', 'nobody');
    assert.equal(await page.locator('tr.fl-none').count(), 1);
    await page.fill('#flFilter', '');
    await page.click('th[data-sort="fine"] button');
    const fines = async () => page.locator('tr.fl-row').evaluateAll((els) =>
      els.map((e) => window.KV.state.fleet.rows[Number(e.getAttribute('data-row'))].fineBgn));
    const up = await fines();
    assert.deepEqual(up, [...up].sort((a, b) => a - b));
    await page.click('th[data-sort="fine"] button');
    assert.deepEqual(await fines(), [...up].reverse());

    await page.locator('#fleet').scrollIntoViewIfNeeded();
    await page.locator('#fleet').screenshot({ path: path.join(ARTIFACTS, 'company-table-bg.png') });
    assertNoScriptErrors(ui);
  });

  test('the CSV holds the table\'s rows', async () => {
    const { page } = ui;
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#flCsv')]);
    const text = fs.readFileSync(await download.path(), 'utf8');
    assert.ok(text.startsWith('\uFEFF'), 'a byte-order mark for Excel');
    const lines = text.slice(1).split('\r\n').map(csvLine);
    assert.equal(lines[0][0], 'Вид');
    assert.equal(lines.length, 6);
    const table = await rows();
    for (const r of table) {
      const line = lines.find((l) => l[2] === r.number);
      assert.ok(line, r.number);
      assert.deepEqual(line.slice(7, 13), [r.msi, r.vsi, r.si, r.mi, r.fineBgn, r.fineEur.toFixed(2)].map(String), r.number);
      assert.equal(line[15], r.dueState === 'bad' ? 'да' : 'не');
    }
  });

  test('in English the table and its texts are translated', async () => {
    const { page } = ui;
    await page.selectOption('#langSel', 'en');
    await page.waitForFunction(() => document.querySelector('th[data-sort="who"]').textContent.startsWith('Driver / vehicle'));
    const head = await page.locator('.fl-table thead').innerText();
    assert.match(head, /Days with activity/);
    assert.match(await page.locator('.fl-progress').innerText(), /Files: 9 \/ 9 · merged: 3 \/ 3 · done in/);
    assert.match(await page.locator('.fl-sum').innerText(), /Rows: 5 of 5 · fines: .* · due or overdue: 2/);
    const cyrillic = await page.locator('#fleet').evaluate((el) => {
      const names = [...el.querySelectorAll('.fl-who b')].map((b) => b.textContent);
      return el.innerText.split('\n').filter((l) => /[\u0400-\u04FF]/.test(l) && !names.some((n) => l.includes(n)));
    });
    // The decoder's reason for the broken file is the host's text, translated as well.
    assert.deepEqual(cyrillic, []);
    await page.locator('#fleet').screenshot({ path: path.join(ARTIFACTS, 'company-table-en.png') });
    await page.selectOption('#langSel', 'bg');
    assertNoScriptErrors(ui);
  });

  test('`kestrelview analyze --merge` gives the rows of the table', async () => {
    const cli = analyzeMerge(folder);
    assert.equal(cli.status, 2, 'the broken file makes the exit status 2');
    assert.deepEqual(cli.errors, ['broken.ddd']);
    assertSameRows(await rows(), cli.rows);
  });

  test('the A4 printout has the company header and every row', async () => {
    const { page } = ui;
    await page.evaluate(() => {
      localStorage.setItem('company', JSON.stringify({ Name: 'ТРАНС ООД', Eik: '123456789' }));
      window.print = () => {};
    });
    await page.click('#flPrint');
    const printout = page.locator('#printRoot .fl-print');
    await printout.waitFor({ state: 'attached' });
    assert.equal(await printout.locator('tbody tr').count(), 5);
    assert.match(await printout.locator('.pcompany').innerText(), /ТРАНС ООД · ЕИК 123456789/);
    assert.match(await page.locator('#pageStyle').textContent(), /size: A4 landscape/);
    assertNoScriptErrors(ui);
  });
});

describe('company table on the real downloads', { skip: bins.skip || (!sampleFiles().length && 'no samples in ' + SAMPLES_DIR) }, () => {
  const ui = browserSession(bins);

  test('the samples folder gives the rows of `kestrelview analyze --merge`, in both languages', async () => {
    const { page } = ui;
    await openFolder(page, SAMPLES_DIR);
    const cli = analyzeMerge(SAMPLES_DIR);
    const bad = await page.locator('.fl-bad li').allInnerTexts();
    assert.deepEqual(bad.map((b) => path.basename(b.split(':')[0])), cli.errors);
    assertSameRows(await tableRows(page), cli.rows);
    await page.locator('#fleet').screenshot({ path: path.join(ARTIFACTS, 'company-samples-bg.png') });
    await page.selectOption('#langSel', 'en');
    await page.waitForFunction(() => document.querySelector('th[data-sort="who"]').textContent.startsWith('Driver / vehicle'));
    await page.locator('#fleet').screenshot({ path: path.join(ARTIFACTS, 'company-samples-en.png') });
    assertNoScriptErrors(ui);
  });
});
