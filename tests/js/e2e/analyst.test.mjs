// What an analyst looks at first, in a real browser against the real program: the period's
// fines and classes, the violations sorted and filtered, every row leading to its day, the
// findings the period hides; and the faults found in use, one case each. Synthetic downloads
// always; the real ones of ../shared/samples where they are (their cases skip otherwise).
//
//   KV_BIN_DIR=<build>/bin node --test tests/js/e2e/analyst.test.mjs
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { binaries, synthFile, browserSession, assertNoScriptErrors, SAMPLES_DIR, openFiles, tryOpen } from './harness.mjs';

const bins = binaries();
const sample = (rel) => {
  const f = path.join(SAMPLES_DIR, rel);
  return fs.existsSync(f) ? f : null;
};
const REAL_CARD = sample('card/se-testcard-gen2.ddd');
const REAL_UNIT = sample('vu/es-vu-gen1-5104JNL.ddd');
const RUS_CARD = sample('card/rus-card-gen1-aetr.ddd');

/** Whole leva from a shown amount such as "1 300 лв" or "BGN 1,300". */
const leva = (shown) => Number(String(shown).replace(/≈.*$/s, '').replace(/[^\d]/g, '')) || 0;
/** A YYYY-MM-DD date as the date fields of a language write it. */
const typed = (date, lang) => {
  const [y, m, d] = date.split('-');
  return lang === 'en' ? d + '/' + m + '/' + y : d + '.' + m + '.' + y;
};
const CLASSES = ['MSI', 'VSI', 'SI', 'MI'];
const classOf = (v) => (v.severity !== 'bad' ? 'warn' : ['MSI', 'VSI', 'SI'].includes(v.eu) ? v.eu : 'MI');

describe('the analyst\'s page', { skip: bins.skip }, () => {
  const files = {};
  const ui = browserSession(bins, {
    prepare: (dir) => {
      files.card = synthFile(bins.dddsynth, dir, 'C_FORTNIGHT.ddd', ['demo-card']);
      files.unit = synthFile(bins.dddsynth, dir, 'V_DEMO.ddd', ['demo-vu']);
      files.empty = path.join(dir, 'empty.ddd');
      fs.writeFileSync(files.empty, '');
      // 61 downloads of one card: one more than a merge takes.
      files.many = Array.from({ length: 61 }, (_, i) => {
        const f = path.join(dir, 'C_COPY_' + String(i).padStart(2, '0') + '.ddd');
        fs.copyFileSync(files.card, f);
        return f;
      });
    },
    preparePage: async (page) => {
      await page.addInitScript(() => { window.print = () => { window.printed = (window.printed || 0) + 1; }; });
      page.on('dialog', (d) => d.accept());
    },
  });
  let page;
  before(() => { page = ui.page; });

  async function setLang(lang) {
    await page.evaluate((l) => window.I18N.setLang(l), lang);
    await page.waitForFunction((l) => window.I18N.lang === l, lang);
  }
  async function closeAll() {
    while (await page.locator('.ftab[data-file]').count()) await page.locator('.ftab[data-file] .fclose').first().click();
  }
  async function openOnly(file) {
    await closeAll();
    await openFiles(page, [file]);
  }
  const tab = async (key) => {
    await page.locator('.tabs .tab[data-tab="' + key + '"]').click();
    await page.locator('.tabbody[data-body="' + key + '"]').waitFor();
  };
  const allData = async () => {
    await page.locator('.pbtn[data-from=""]').click();
    await page.locator('.pbtn.active[data-from=""]').waitFor();
  };
  const shownSummary = () => page.evaluate(() => window.KV.files[window.KV.current].summary);
  /** The rows of the violations table as [time link date, class text, fine text]. */
  const violationRows = () => page.locator('.tabbody h3.csec').first().evaluate((h) => {
    const t = h.nextElementSibling.querySelector('table');
    if (!t) return [];
    const heads = [...t.querySelectorAll('thead th')];
    const at = (re) => heads.findIndex((th) => re.test(th.textContent));
    const cls = at(/Тежест|Seriousness/);
    const fine = at(/Глоба|Fine/);
    return [...t.querySelectorAll('tbody tr')].map((tr) => ({
      day: tr.querySelector('[data-goday]')?.getAttribute('data-goday') || '',
      cls: tr.children[cls].textContent.trim(),
      fine: tr.children[fine].textContent.trim(),
    }));
  });

  // ---- the worst case first, on a card and a unit, in both languages ----------------------

  // label, the file once made, and whether it is there to be opened
  const subjects = [
    ['synthetic card', () => files.card, true],
    ['synthetic unit', () => files.unit, true],
    ['real card se-testcard-gen2', () => REAL_CARD, !!REAL_CARD],
    ['real unit es-vu-gen1-5104JNL', () => REAL_UNIT, !!REAL_UNIT],
  ];
  for (const [label, file, there] of subjects) {
    for (const lang of ['bg', 'en']) {
      test(label + ', ' + lang + ': the period\'s fines and classes, sorting, filtering, links to days, what the period hides',
        { skip: there ? false : 'no sample in ' + SAMPLES_DIR }, async () => {
          // The order and class of the list start as they come when nothing was chosen.
          await page.evaluate(() => localStorage.removeItem('violView'));
          await page.reload();
          await setLang(lang);
          await openFiles(page, [file()]);
          await allData();
          const s = await shownSummary();
          const viols = (s.time_report && s.time_report.violations) || [];
          const bad = viols.filter((v) => v.severity === 'bad');

          // Beside the period buttons: the fine total and the counts by class.
          const worst = await page.locator('.range .worst').innerText();
          const count = (k) => Number(new RegExp('\\b' + k + '\\s+(\\d+)').exec(worst)[1]);
          for (const k of CLASSES) assert.equal(count(k), viols.filter((v) => classOf(v) === k).length, k + ': ' + worst);
          assert.equal(Number(/(\d+)\s*$/.exec(worst)[1]), viols.length - bad.length, 'for attention: ' + worst);
          assert.equal(leva(worst.split(/\s(?:MSI)\s/)[0]), bad.reduce((sum, v) => sum + (Number(v.fine_bgn) || 0), 0), worst);

          await page.locator('.range .worst').click();
          await page.locator('.tabbody[data-body="violations"]').waitFor();
          const byTime = await violationRows();
          assert.equal(byTime.length, viols.length);
          assert.deepEqual(byTime.map((r) => r.day), byTime.map((r) => r.day).slice().sort().reverse(), 'newest first');

          // By fine: the highest first.
          await page.selectOption('#violSort', 'fine');
          await page.waitForFunction(() => document.querySelector('#violSort').value === 'fine');
          const fines = (await violationRows()).map((r) => leva(r.fine));
          assert.deepEqual(fines, fines.slice().sort((a, b) => b - a));

          // One class only; the choice outlives a reload.
          const present = CLASSES.find((k) => viols.some((v) => classOf(v) === k));
          if (present) {
            await page.selectOption('#violClass', present);
            await page.waitForFunction((k) => document.querySelector('#violClass').value === k, present);
            const rows = await violationRows();
            assert.equal(rows.length, viols.filter((v) => classOf(v) === present).length);
            if (present !== 'MI') assert.ok(rows.every((r) => r.cls === present), rows.map((r) => r.cls).join());
            assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('violView'))), { sort: 'fine', cls: present });
            await page.reload();
            await setLang(lang);
            await openFiles(page, [file()]);
            await allData();
            await tab('violations');
            assert.equal(await page.locator('#violSort').inputValue(), 'fine');
            assert.equal(await page.locator('#violClass').inputValue(), present);
            await page.selectOption('#violClass', '');
          }

          // Every violation, rest and working-day row opens its day.
          for (const [key, section] of [['violations', 0], ['rests', 0], ['violations', 2]]) {
            await tab(key);
            const link = page.locator('.tabbody h3.csec').nth(section).locator('xpath=following-sibling::*[1]').locator('[data-goday]').first();
            if (!(await link.count())) continue;
            const date = await link.getAttribute('data-goday');
            await link.click();
            const day = page.locator('.day.focus.open[data-date="' + date + '"]');
            await day.locator('.ddetail').waitFor();
            assert.equal(await page.locator('.tab.active').getAttribute('data-tab'), 'days');
            const box = await day.boundingBox();
            assert.ok(box.y >= -1 && box.y < 700, key + ' ' + section + ': the day is in view: ' + JSON.stringify(box));
          }

          // The date field jumps to a day however far down.
          await tab('days');
          const oldest = s.days[0].date;
          await page.fill('#dayJump', typed(oldest, lang));
          await page.press('#dayJump', 'Enter');
          await page.locator('.day.focus.open[data-date="' + oldest + '"] .ddetail').waitFor();

          // A period that starts halfway hides the older findings, and says how many where they would be.
          const times = viols.map((v) => v.end || v.time).filter(Boolean).sort();
          if (times.length >= 2) {
            const from = times[Math.floor(times.length / 2)].slice(0, 10);
            await page.fill('#fromDate', typed(from, lang));
            await page.locator('#fromDate').dispatchEvent('change');
            await page.waitForFunction((f) => window.KV.files[window.KV.current].from === f + 'T00:00:00Z', from);
            const hidden = bad.filter((v) => (v.end || v.time) < from + 'T00:00:00Z').length;
            await tab('violations');
            const note = page.locator('.tabbody p.outside');
            if (hidden) {
              assert.equal(await note.innerText(), lang === 'en' ? hidden + ' more outside the period — show all'
                : 'още ' + hidden + ' нарушения извън периода — покажи всички');
              await note.locator('[data-showall]').click();
              await page.locator('.pbtn.active[data-from=""]').waitFor();
              assert.equal((await violationRows()).length, viols.length);
            } else {
              assert.equal(await note.count(), 0);
            }
          }
          assertNoScriptErrors(ui);
        });
    }
  }

  // ---- the faults found in use, one case each -------------------------------------------------

  const faults = [
    ['more than 60 downloads of one card: the ones ticked are merged, with the drawn icon', async () => {
      await setLang('bg');
      await closeAll();
      await openFiles(page, files.many, 180000);
      const panel = page.locator('.mergepanel.offer');
      assert.equal(await panel.locator('input[data-tick]').count(), 61);
      assert.ok(await page.locator('#mergeBtn').isDisabled(), 'not offered for 61');
      await panel.locator('input[data-tick]').nth(0).check();
      assert.ok(await page.locator('#mergeBtn').isDisabled(), 'not offered for 1');
      await panel.locator('input[data-tick]').nth(5).check();
      assert.ok(await page.locator('#mergeBtn').isEnabled(), 'offered for 2');
      assert.equal(await page.locator('#mergeBtn svg').count(), 1);
      await page.locator('#mergeBtn').click();
      await page.locator('.ftab.active .ficon svg').waitFor({ timeout: 90000 });
      assert.match(await page.locator('.ftab.active .fname').innerText(), / — обединени 2 файла$/);
      assert.ok(!(await page.locator('body').innerText()).includes('⧉'), 'no sign a font may lack');
      await closeAll();
    }],
    ['countries of a unit: the begin entry of a period is not later than its end entry', async () => {
      if (!REAL_UNIT) return 'skip';
      await openOnly(REAL_UNIT);
      const periods = (await shownSummary()).work_periods || [];
      const both = periods.filter((p) => p.begin && p.end_entry);
      assert.ok(both.length > 0);
      for (const p of both) assert.ok(p.begin.time <= p.end_entry.time, p.start + ': ' + p.begin.time + ' > ' + p.end_entry.time);
      // The duty of 27.08.2022 14:10 – 28.08.2022 03:10 UTC, with two card insertions.
      const duty = periods.find((p) => p.start.startsWith('2022-08-27T14:10'));
      assert.ok(duty, 'the duty of 27.08 is there');
      assert.match(duty.begin.time, /^2022-08-27T14:10/);
      assert.match(duty.end_entry.time, /^2022-08-28T03:10/);
    }],
    ['a refused file is named once in its error line', async () => {
      await closeAll();
      assert.equal(await tryOpen(page, files.empty), false);
      const line = await page.locator('#status.err').innerText();
      assert.ok(line.startsWith('empty.ddd: '), line);
      assert.equal(line.split('empty.ddd').length - 1, 1, line);
    }],
    ['the violation table fits 1024 px with the fine column in view', async () => {
      for (const lang of ['bg', 'en']) {
        await setLang(lang);
        await page.setViewportSize({ width: 1024, height: 700 });
        try {
          await openOnly(REAL_UNIT || files.unit);
          await allData();
          await tab('violations');
          const fit = await page.locator('.tabbody h3.csec').first().evaluate((h) => {
            const wrap = h.nextElementSibling;
            const fine = [...wrap.querySelectorAll('thead th')].pop();
            const desc = wrap.querySelector('td.desc');
            return { over: wrap.scrollWidth - wrap.clientWidth, fineRight: fine.getBoundingClientRect().right, desc: desc ? desc.getBoundingClientRect().width : 999 };
          });
          assert.ok(fit.over <= 0, lang + ': the table scrolls sideways by ' + fit.over);
          assert.ok(fit.fineRight <= 1024, lang + ': the fine column ends at ' + fit.fineRight);
          assert.ok(fit.desc >= 150, lang + ': the description is ' + fit.desc + ' px wide');
        } finally {
          await page.setViewportSize({ width: 1366, height: 768 });
        }
      }
      await setLang('bg');
    }],
    ['the 57 mm strip keeps every line inside the width such a printer prints', async () => {
      await openOnly(REAL_CARD || files.card);
      await allData();
      await page.locator('#btnPrint').click();
      await page.locator('input[name="ptFormat"][value="strip"]').check();
      await page.locator('#ptQuick [data-quick="all"]').click();
      await page.locator('#ptPrint').click();
      await page.waitForFunction(() => window.printed > 0);
      await page.emulateMedia({ media: 'print' });
      try {
        assert.match(await page.locator('#pageStyle').innerText(), /size: 57mm \d+mm; margin: 4\.5mm;/);
        const r = await page.locator('#printRoot .strip').evaluate((strip) => ({
          width: strip.getBoundingClientRect().width / (96 / 25.4),
          over: [...strip.querySelectorAll('.sl, .strip-day > div')].filter((e) => e.scrollWidth > e.clientWidth + 1 ||
            e.getBoundingClientRect().right > strip.getBoundingClientRect().right + 0.5).map((e) => e.textContent).slice(0, 5),
        }));
        assert.ok(Math.abs(r.width - 48) < 0.5, 'text width ' + r.width + ' mm');
        assert.deepEqual(r.over, []);
      } finally {
        await page.emulateMedia({ media: 'screen' });
      }
    }],
    ['date fields are written and read in the page\'s language, whatever the browser\'s locale', async () => {
      assert.equal(await page.evaluate(() => navigator.language), 'en-US', 'the browser\'s own locale differs from both');
      await openOnly(files.card);
      const days = (await shownSummary()).days;
      const date = days[Math.floor(days.length / 2)].date;
      for (const lang of ['bg', 'en']) {
        await setLang(lang);
        await allData();
        await page.fill('#fromDate', typed(date, lang));
        await page.locator('#fromDate').dispatchEvent('change');
        await page.waitForFunction((d) => window.KV.files[window.KV.current].from === d + 'T00:00:00Z', date);
        assert.equal(await page.locator('#fromDate').inputValue(), typed(date, lang));
        assert.equal(await page.locator('#fromDate').getAttribute('placeholder'), lang === 'en' ? 'dd/mm/yyyy' : 'дд.мм.гггг');
        await page.fill('#fromDate', lang === 'en' ? '31/02/2024' : '31.02.2024');
        await page.locator('#fromDate').dispatchEvent('change');
        assert.ok(await page.locator('#fromDate.bad').count(), 'no such day: the field is marked');
        assert.equal(await page.evaluate(() => window.KV.files[window.KV.current].from), date + 'T00:00:00Z', 'and the period stays');
      }
      await setLang('bg');
      await page.locator('#btnProto').click();
      await page.locator('#dlgProto').waitFor();
      assert.match(await page.locator('#prFrom').inputValue(), /^\d\d\.\d\d\.\d{4}$/);
      await page.locator('#prCancel').click();
    }],
    ['a settings save is answered and the browser counts it done', async () => {
      const failed = [];
      const onFail = (r) => { if (r.url().includes('/api/prefs')) failed.push(r.failure()); };
      page.on('requestfailed', onFail);
      try {
        const done = page.waitForEvent('requestfinished', (r) => r.url().endsWith('/api/prefs'));
        await page.locator('#tzSel').selectOption('UTC');
        const req = await done;
        assert.equal((await req.response()).status(), 204);
        await page.locator('#tzSel').selectOption('Europe/Sofia');
        await page.waitForEvent('requestfinished', (r) => r.url().endsWith('/api/prefs'));
        assert.deepEqual(failed, []);
      } finally {
        page.off('requestfailed', onFail);
      }
    }],
    ['the header says which days it counts', async () => {
      await openOnly(RUS_CARD || files.card);
      const { local, recorded } = await page.evaluate(() => ({ local: window.KV.curView().days.length, recorded: window.KV.files[window.KV.current].summary.days.length }));
      if (RUS_CARD) assert.ok(local > recorded, 'this card has local days that hold only the tail of the previous day');
      assert.match(await page.locator('.head .sub').innerText(), new RegExp(' · ' + local + ' дни в местно време, ' + recorded + ' със записи \\('));
      await setLang('en');
      assert.match(await page.locator('.head .sub').innerText(), new RegExp(' · ' + local + ' local days, ' + recorded + ' with records \\('));
      await setLang('bg');
    }],
  ];
  for (const [name, run] of faults) {
    test(name, async (t) => {
      if ((await run()) === 'skip') t.skip('no sample in ' + SAMPLES_DIR);
      assertNoScriptErrors(ui);
    });
  }
});
