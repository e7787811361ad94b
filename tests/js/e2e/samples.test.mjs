// The real downloads in ../shared/samples, opened in the browser one by one:
// each opens a report whose days, compliance tabs and raw data render, or is
// refused with the host's text; no script error either way. Nothing of them is saved.
//
//   KV_BIN_DIR=<build>/bin [KV_SAMPLES_DIR=../shared/samples] node --test tests/js/e2e/
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { binaries, scratch, startHost, launchPage, tearDown, REPO } from './harness.mjs';
import { checkComplianceTabs } from './compliance_checks.mjs';

const bins = binaries();
const samplesDir = process.env.KV_SAMPLES_DIR || path.resolve(REPO, '../shared/samples');
const samples = ['card', 'vu'].flatMap((kind) => {
  const dir = path.join(samplesDir, kind);
  return fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => /\.ddd$/i.test(f)).sort().map((f) => path.join(dir, f)) : [];
});
const skip = bins.skip || (samples.length ? false : 'no sample downloads in ' + samplesDir);

describe('real sample downloads in the browser', { skip }, () => {
  let host;
  let browser;
  let page;
  let dir;
  const pageErrors = [];
  const clientErrors = [];

  before(async () => {
    dir = scratch();
    ({ browser, page } = await launchPage(pageErrors, clientErrors));
    host = await startHost(bins.kestrelview, dir);
    await page.goto(host.url);
  });

  after(() => tearDown({ browser, host, dir }));

  for (const file of samples) {
    test(path.relative(samplesDir, file), async () => {
      const before = await page.locator('.ftab[data-file]').count();
      await page.setInputFiles('#fileInput', [file]);
      await page.waitForFunction((n) => document.querySelectorAll('.ftab[data-file]').length > n || document.querySelector('#status.err'),
        before, { timeout: 90000 });
      if (await page.locator('#status.err').count()) {
        const text = await page.locator('#status').innerText();
        assert.ok(text.startsWith(path.basename(file) + ': ') && text.length > path.basename(file).length + 2, text);
        return;
      }
      const kind = file.includes(path.sep + 'card' + path.sep) ? '🪪' : '🚚';
      assert.ok((await page.locator('.head h2').innerText()).startsWith(kind));
      await page.locator('.tab[data-tab="days"]').click();
      const count = Number(await page.locator('.tab[data-tab="days"] .cnt').innerText());
      assert.equal(await page.locator('.day').count(), count);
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
      assert.deepEqual(pageErrors.map(String), []);
      assert.deepEqual(clientErrors, []);
    });
  }
});
