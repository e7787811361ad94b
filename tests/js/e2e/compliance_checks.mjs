// Checks of the countries, rests and violations tabs shared by the synthetic
// and the real-sample browser tests: what the tables list is compared with the
// summary the host sent, filtered here by the analysis start of the entry.
import assert from 'node:assert/strict';

const text = (v) => (typeof v === 'string' ? v : '');
const rec = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});
const list = (v) => (Array.isArray(v) ? v : []);

/** The records of a list whose instant (the first non-empty text of `keys`) is at or after `from`. */
function kept(records, from, keys, suffix = '') {
  const objects = list(records).filter((r) => r && typeof r === 'object');
  if (!from) return objects;
  return objects.filter((r) => {
    const t = keys.map((k) => text(r[k])).find((x) => x !== '') || '';
    return t !== '' && t + suffix >= from;
  });
}

/** The lists of a summary that the three tabs show, for an analysis start `from` ('' for all data). */
export function expectedLists(summary, from) {
  const rr = rec(summary.rest_report);
  const tr = rec(summary.time_report);
  const violations = kept(tr.violations, from, ['end', 'time']);
  const rests = kept(rr.rests, from, ['end']);
  const breaks = kept(rr.breaks, from, ['end', 'exceeded_at']);
  const periods = kept(summary.work_periods, from, ['end', 'start']);
  return {
    periods,
    rests,
    breaks,
    violations,
    days: kept(tr.periods, from, ['end']),
    weeks: list(tr.weeks).filter((w) => w && typeof w === 'object' && (!from || (text(w.week_end) !== '' && w.week_end + 'T23:59:59Z' >= from))),
    missing: periods.filter((p) => p.missing).length,
    restBad: rests.filter((r) => r.status === 'bad').length + breaks.length,
    timeBad: violations.filter((v) => v.severity === 'bad').length,
  };
}

/** The tab body's tables by the heading above them: {title: {head, rows}}; '' names a table without heading. */
export async function tabTables(page) {
  return page.locator('.tabbody').evaluate((body) => {
    const out = {};
    const read = (el) => {
      const t = el && el.querySelector ? el.querySelector('table') : null;
      if (!t) return { head: [], rows: [] };
      return {
        head: [...t.querySelectorAll('thead th')].map((th) => th.textContent),
        rows: [...t.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent)),
      };
    };
    for (const h of body.querySelectorAll('h3.csec')) out[h.textContent] = read(h.nextElementSibling);
    const first = body.querySelector('.tbl-wrap, p.empty');
    if (first && !(first.previousElementSibling && first.previousElementSibling.matches('h3.csec'))) out[''] = read(first);
    return out;
  });
}

/** Sets a compliance check box of the current tab to `on`. */
export async function setToggle(page, id, on) {
  const box = page.locator('#' + id);
  if ((await box.isChecked()) !== on) {
    await box.click();
    await page.locator('#' + id + (on ? ':checked' : ':not(:checked)')).waitFor();
  }
}

async function openTab(page, key) {
  await page.locator('.tab[data-tab="' + key + '"]').click();
  await page.locator('.tabbody[data-body="' + key + '"]').waitFor();
}

/**
 * Opens the three tabs of the current entry with every row shown and compares the tables and the tab
 * labels with the summary's lists in the entry's analysis period. Returns the expected lists.
 */
export async function checkComplianceTabs(page) {
  const { summary, from } = await page.evaluate(() => {
    const e = window.KV.files[window.KV.current];
    return { summary: e.summary, from: e.from || '' };
  });
  const want = expectedLists(summary, from);
  const vu = summary.kind !== 'card';
  const where = (what) => summary.file_name + ' from "' + from + '": ' + what;

  const labels = Object.fromEntries(await page.locator('.tabs .tab').evaluateAll((tabs) =>
    tabs.map((t) => [t.getAttribute('data-tab'), t.textContent])));
  assert.equal(labels.countries, want.missing ? '⚠ Държави (пропуснати: ' + want.missing + ')' : 'Държави начало/край', where('countries label'));
  assert.equal(labels.rests, want.restBad ? '⚠ Почивки (нарушения: ' + want.restBad + ')' : 'Почивки', where('rests label'));
  assert.equal(labels.violations, want.timeBad ? '⚠ Нарушения (' + want.timeBad + ')' : 'Нарушения', where('violations label'));

  await openTab(page, 'countries');
  await setToggle(page, 'onlyMissing', false);
  const countries = (await tabTables(page))[''];
  assert.equal(countries.rows.length, want.periods.length, where('work periods'));
  if (want.periods.length) assert.equal(countries.head[0] === 'Водач', vu, where('driver column of the countries'));

  await openTab(page, 'rests');
  await setToggle(page, 'restOnlyBad', false);
  const rests = await tabTables(page);
  assert.equal(rests['Дневни и седмични почивки'].rows.length, want.rests.length, where('rests'));
  assert.equal(rests['Прекъсвания при шофиране (45 мин след 4:30 ч, може 15 + 30 мин)'].rows.length, want.breaks.length, where('breaks'));

  await openTab(page, 'violations');
  await setToggle(page, 'violShowWarn', true);
  const viol = await tabTables(page);
  assert.equal(viol['Нарушения'].rows.length, want.violations.length, where('violations'));
  assert.equal(viol['По седмици'].rows.length, want.weeks.length, where('weeks'));
  assert.equal(viol['По работни дни'].rows.length, want.days.length, where('working days'));
  for (const [title, t] of Object.entries({ ...viol, ...rests })) {
    if (t.rows.length) assert.equal(t.head[0] === 'Водач', vu, where('driver column of ' + title));
  }
  return want;
}
