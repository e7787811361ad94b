// The real downloads in ../shared/samples, opened in the browser one by one:
// each opens a report whose days, compliance tabs and raw data render, or is
// refused with the host's text; no script error either way. Nothing of them is saved.
//
//   KV_BIN_DIR=<build>/bin [KV_SAMPLES_DIR=../shared/samples] node --test tests/js/e2e/
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { binaries, browserSession, assertNoScriptErrors, tryOpen, sampleFiles, SAMPLES_DIR, drawAllDays } from './harness.mjs';
import { checkComplianceTabs } from './compliance_checks.mjs';

const bins = binaries();
const samples = sampleFiles();
const skip = bins.skip || (samples.length ? false : 'no sample downloads in ' + SAMPLES_DIR);

describe('real sample downloads in the browser', { skip }, () => {
  const ui = browserSession(bins);

  for (const file of samples) {
    test(path.relative(SAMPLES_DIR, file), async () => {
      const { page } = ui;
      if (!(await tryOpen(page, file))) {
        const text = await page.locator('#status').innerText();
        assert.ok(text.startsWith(path.basename(file) + ': ') && text.length > path.basename(file).length + 2, text);
        return;
      }
      const kind = file.includes(path.sep + 'card' + path.sep) ? '🪪' : '🚚';
      assert.ok((await page.locator('.head h2').innerText()).startsWith(kind));
      await page.locator('.tab[data-tab="days"]').click();
      const count = Number(await page.locator('.tab[data-tab="days"] .cnt').innerText());
      // Rows are drawn as the end of the list comes into view: scrolled down, all of them are there.
      assert.equal(await drawAllDays(page), count);
      if (count) {
        await page.locator('.day .drow').first().click();
        await page.locator('.ddetail').first().waitFor();
      }
      // The compliance tabs list the summary's findings in the default period and over all data.
      await checkComplianceTabs(page);
      await page.locator('.pbtn[data-from=""]').click();
      await page.locator('.pbtn.active[data-from=""]').waitFor();
      await checkComplianceTabs(page);
      await page.locator('.tab[data-tab="raw"]').click();
      await page.locator('.rawtree details.rnode').first().waitFor();
      await page.locator('.ftab.active .fclose').click();
      assertNoScriptErrors(ui);
    });
  }
});
