// A cut download in a real browser against the real program: a synthetic
// first-generation card cut at 60 % of its length loses its activity file and
// everything after it. The report opens with the warning above everything
// else, the compliance views say nothing was checked, and the whole file
// shows no warning.
//
//   KV_BIN_DIR=<build>/bin node --test tests/js/e2e/incomplete.test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { binaries, synthFile, browserSession, assertNoScriptErrors, openFiles, ARTIFACTS } from './harness.mjs';

const bins = binaries();

const DESCRIPTION = {
  generation: 1,
  days: ['2024-03-04', '2024-03-05', '2024-03-06'].map((date) => ({
    date, changes: [{ min: 0, act: 'rest' }, { min: 360, act: 'drive' }, { min: 1020, act: 'rest' }],
  })),
};

describe('a cut card download', { skip: bins.skip }, () => {
  let whole, cut;
  const ui = browserSession(bins, {
    prepare: (dir) => {
      whole = synthFile(bins.dddsynth, dir, 'C_WHOLE.ddd', ['card'], JSON.stringify(DESCRIPTION));
      const bytes = fs.readFileSync(whole);
      cut = path.join(dir, 'C_CUT.ddd');
      fs.writeFileSync(cut, bytes.subarray(0, Math.floor(bytes.length * 0.6)));
    },
  });

  test('shows the warning at the top of the report and "not checked" in place of the counts', async () => {
    const { page } = ui;
    await openFiles(page, [cut]);
    const first = page.locator('#view > :first-child');
    assert.equal(await first.getAttribute('class'), 'incwarn');
    const warning = await first.innerText();
    assert.match(warning, /Непълно изтегляне/);
    assert.match(warning, /Файлът е прекъснат преди края си/);
    assert.match(warning, /Липсват: дейностите/);
    await page.locator('.tab[data-tab="violations"]').click();
    assert.match(await page.locator('.finebox').innerText(), /не е проверено: дейностите липсват в изтеглянето/);
    // Neither the period's box nor the empty list reads as a clean record.
    const worst = await page.locator('button.worst').innerText();
    assert.match(worst, /не е проверено/);
    assert.doesNotMatch(worst, /MSI|0 лв/);
    const list = await page.locator('.compliance.violations').innerText();
    assert.doesNotMatch(list, /Не са открити нарушения/);
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, 'cut-card-report.png'), fullPage: false });
    await page.locator('.finebox').screenshot({ path: path.join(ARTIFACTS, 'cut-card-finebox.png') });

    await page.selectOption('#langSel', 'en');
    await page.waitForFunction(() => /Incomplete download/.test(document.querySelector('.incwarn').innerText));
    assert.match(await page.locator('.incwarn').innerText(), /Missing: the activities/);
    assert.match(await page.locator('.finebox').innerText(), /not checked: the activities are missing from the download/);
    await page.screenshot({ path: path.join(ARTIFACTS, 'cut-card-report-en.png'), fullPage: false });
    await page.selectOption('#langSel', 'bg');

    await openFiles(page, [whole]);
    assert.equal(await page.locator('.incwarn').count(), 0);
    assertNoScriptErrors(ui);
  });
});
