// The page in a real browser against the real program: kestrelview -no-window
// serving the embedded page, dddparser decoding synthetic downloads.
//
//   KV_BIN_DIR=<build>/bin node --test tests/js/e2e/
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { binaries, synthFile, synthTo, browserSession, assertNoScriptErrors, ARTIFACTS } from './harness.mjs';

const bins = binaries();

// A winter week of a driver card. On Tuesday 16 January the driving runs
// 05:45–09:45 UTC (07:45–11:45 Bulgarian time); on Friday 19 January a late
// drive 21:30–23:00 UTC crosses local midnight (23:30–01:00 Bulgarian time).
function cardDescription() {
  const days = [];
  const dates = ['2024-01-15', '2024-01-16', '2024-01-17', '2024-01-18', '2024-01-19', '2024-01-20', '2024-01-21'];
  dates.forEach((date, d) => {
    if (d >= 5) {
      days.push({ date, distance: 0, changes: [{ min: 0, act: 'rest', card: false }] });
      return;
    }
    const s = 300 + d * 30;
    const changes = [
      { min: 0, act: 'rest', card: false },
      { min: s, act: 'work' },
      { min: s + 15, act: 'drive' },
      { min: s + 255, act: 'rest' },
      { min: s + 300, act: 'drive' },
      { min: s + 480, act: 'work' },
      { min: s + 510, act: 'rest', card: false },
    ];
    if (date === '2024-01-19') changes.push({ min: 1290, act: 'drive' }, { min: 1380, act: 'rest', card: false });
    days.push({ date, distance: 400 + d, changes });
  });
  return {
    generation: 1,
    code_page: 5,
    card: {
      number: 'BG00000098765400', nation: 7, authority: 'ИААА', issue: '2022-02-01T09:00:00Z',
      validity_begin: '2022-02-01T00:00:00Z', expiry: '2027-01-31T23:59:59Z',
    },
    holder: { surname: 'ДИМИТРОВ', first_names: 'ПЕТЪР', birth_date: '1979-11-23', language: 'bg' },
    licence: { number: '300998877', nation: 7, authority: 'МВР' },
    days,
    last_download: '2024-01-18T12:00:00Z',
  };
}

async function segmentHints(page, date) {
  return page.locator('.day[data-date="' + date + '"] .dmid svg').first().locator('rect.seg title').allTextContents();
}

describe('page in the browser', { skip: bins.skip }, () => {
  let cardFile;
  let vuFile = null;
  let vuReason = '';
  const ui = browserSession(bins, {
    prepare: (dir) => {
      cardFile = synthFile(bins.dddsynth, dir, 'C_PETAR_20240121.ddd', ['card'], JSON.stringify(cardDescription()));
      ({ file: vuFile, reason: vuReason } = synthTo(bins.dddsynth, dir, 'V_DEMO.ddd', ['demo-vu']));
      fs.writeFileSync(path.join(dir, 'tiny.ddd'), Buffer.from([0x76, 0x01]));
    },
    goto: false,
  });
  const { clientErrors } = ui;
  let host;
  let browser;
  let page;
  let dir;
  before(() => { ({ host, browser, page, dir } = ui); });

  test('the token address sets the cookie and lands on the empty page', async () => {
    await page.goto(host.url);
    assert.equal(new URL(page.url()).search, '', 'the token leaves the address bar');
    assert.equal(await page.title(), 'Kestrelview — тахографски .DDD файлове');
    assert.ok(await page.locator('#drop').isVisible());
    assert.ok(await page.locator('#view').isHidden());
    assert.ok(await page.locator('#fileActions').isHidden());
    assert.match(await page.locator('footer').innerText(), /dddparser/);
  });

  test('uploaded files are listed and the last one is shown', async () => {
    const chosen = vuFile ? [cardFile, vuFile] : [cardFile];
    await page.setInputFiles('#fileInput', chosen);
    await page.locator('.ftab[data-file]').nth(chosen.length - 1).waitFor();
    const names = await page.locator('.ftab[data-file] .fname').allTextContents();
    assert.deepEqual(names, chosen.map((f) => path.basename(f)));
    const icons = await page.locator('.ftab[data-file] .ficon').allTextContents();
    assert.deepEqual(icons, vuFile ? ['🪪', '🚚'] : ['🪪']);
    assert.equal(await page.locator('.ftab.active .fname').innerText(), path.basename(chosen.at(-1)));
    assert.ok(await page.locator('#status').isHidden(), await page.locator('#status').innerText().catch(() => ''));
    assert.ok(await page.locator('#drop').evaluate((e) => e.classList.contains('compact')));
    assert.equal(await page.locator('.ftab.closeall').count(), vuFile ? 1 : 0);
  });

  test('the card report shows header, tabs and the period after the previous download', async () => {
    await page.locator('.ftab[data-file="0"]').click();
    const head = page.locator('.head');
    assert.equal(await head.locator('h2').innerText(), '🪪 ПЕТЪР ДИМИТРОВ');
    assert.match(await head.locator('.sub').innerText(), /^C_PETAR_20240121\.ddd · \d+\.\d KB · \d+ дни в местно време, \d+ със записи \(15\.01\.2024 – \d\d\.01\.2024\)$/);
    assert.match(await head.innerText(), /Карта №\s+BG00000098765400/);
    assert.match(await head.innerText(), /Шофьорска карта/);
    const tabs = await page.locator('.tabs .tab').allTextContents();
    assert.ok(tabs[0].startsWith('Дейности'), tabs.join('|'));
    assert.ok(tabs.some((t) => t.startsWith('Превозни средства')));
    assert.equal(tabs.at(-1), 'Всички данни');
    const dayRows = await page.locator('.day').count();
    assert.equal(await page.locator('.tab.active .cnt').innerText(), String(dayRows));
    assert.ok(dayRows >= 7, 'a week of days: ' + dayRows);
    assert.equal(await page.locator('.pbtn.active').innerText(), 'След предишното изтегляне (18.01.2024 14:00)');
    assert.match(await page.locator('.range .note').innerText(), /^Нарушенията и пропуските преди 18\.01\.2024 14:00 са скрити/);
  });

  test('day timelines follow the chosen time zone', async () => {
    assert.ok((await segmentHints(page, '2024-01-16')).includes('07:45–11:45 Шофиране (4:00)'));
    assert.ok((await segmentHints(page, '2024-01-19')).includes('23:30–24:00 Шофиране (0:30)'));
    assert.ok((await segmentHints(page, '2024-01-20')).includes('00:00–01:00 Шофиране (1:00)'));
    const newest = await page.locator('.day').first().getAttribute('data-date');
    const oldest = await page.locator('.day').last().getAttribute('data-date');
    assert.ok(newest > oldest, 'newest first');

    await page.selectOption('#tzSel', 'UTC');
    assert.ok((await segmentHints(page, '2024-01-16')).includes('05:45–09:45 Шофиране (4:00)'));
    assert.ok((await segmentHints(page, '2024-01-19')).includes('21:30–23:00 Шофиране (1:30)'));
    assert.deepEqual(await segmentHints(page, '2024-01-20'), ['00:00–24:00 Карта извън тахографа — неизвестна дейност (24:00)']);
    assert.equal(await page.evaluate(() => localStorage.getItem('tz')), 'UTC');
    assert.equal(await page.locator('.pbtn.active').innerText(), 'След предишното изтегляне (18.01.2024 12:00)');

    await page.selectOption('#tzSel', 'Europe/Sofia');
    assert.ok((await segmentHints(page, '2024-01-16')).includes('07:45–11:45 Шофиране (4:00)'));
  });

  test('clicking a day opens its segment table and clicking again closes it', async () => {
    await page.locator('.day[data-date="2024-01-16"] .drow').click();
    const detail = page.locator('.day[data-date="2024-01-16"] .ddetail');
    await detail.waitFor();
    assert.equal(await detail.locator('h4').first().innerText(), 'Слот шофьор');
    const rows = await detail.locator('tbody tr').allInnerTexts();
    assert.ok(rows.some((r) => /^07:45\s+11:45\s+4:00\s+⊙ Шофиране\s+поставена\s+един водач$/.test(r.trim())), rows.join('\n'));
    await detail.locator('td').first().click();
    assert.equal(await page.locator('.day[data-date="2024-01-16"] .ddetail').count(), 1, 'a click inside the detail keeps it open');
    await page.locator('.day[data-date="2024-01-16"] .drow').click();
    assert.equal(await page.locator('.ddetail').count(), 0);
    await page.locator('.day[data-date="2024-01-17"] .drow').focus();
    await page.keyboard.press('Enter');
    await page.locator('.day[data-date="2024-01-17"] .ddetail').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.closest('.day').dataset.date), '2024-01-17', 'focus stays on the row');
    await page.keyboard.press(' ');
    assert.equal(await page.locator('.ddetail').count(), 0);
  });

  test('screenshots of the card report at 1366×768 and at 4K with 200 % scaling', async () => {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    await page.evaluate(() => window.scrollTo(0, 0));
    const overflow = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok((await overflow()) <= 0, 'no sideways scrolling at 1366×768');
    await page.screenshot({ path: path.join(ARTIFACTS, 'card-report-1366x768.png'), fullPage: false });
    await page.screenshot({ path: path.join(ARTIFACTS, 'card-report-full.png'), fullPage: true });

    const big = await browser.newContext({ viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 2 });
    try {
      const p = await big.newPage();
      await p.goto(host.url);
      await p.setInputFiles('#fileInput', [cardFile]);
      await p.locator('.day').first().waitFor();
      assert.ok((await p.evaluate(() => document.documentElement.scrollWidth - window.innerWidth)) <= 0, 'no sideways scrolling at 4K, 200 %');
      await p.screenshot({ path: path.join(ARTIFACTS, 'card-report-4k-200.png') });
    } finally {
      await big.close();
    }
  });

  test('the raw-data tab shows the decoded tree and opens branches on demand', async () => {
    await page.locator('.tab[data-tab="raw"]').click();
    const root = page.locator('.rawtree > details.rnode');
    assert.equal(await root.getAttribute('open'), '');
    const branch = root.locator(':scope > .rkids > details.rnode').first();
    assert.equal(await branch.locator('.rkids').innerHTML(), '', 'children are built when first opened');
    await branch.locator('summary').click();
    await branch.locator(':scope > .rkids > *').first().waitFor();
    await page.locator('.tab[data-tab="days"]').click();
  });

  test('an upload the host refuses shows its detail text and opens nothing', async () => {
    const before = await page.locator('.ftab[data-file]').count();
    await page.setInputFiles('#fileInput', [path.join(dir, 'tiny.ddd')]);
    const statusLine = page.locator('#status.err');
    await statusLine.waitFor();
    const answer = await page.evaluate(async () => {
      const form = new FormData();
      form.append('file', new Blob([new Uint8Array([0x76, 0x01])]), 'tiny.ddd');
      const res = await fetch('api/parse', { method: 'POST', body: form });
      return { status: res.status, body: await res.json() };
    });
    assert.ok(answer.status >= 400, 'the host refuses a 2-byte file: ' + answer.status);
    assert.ok(answer.body.detail, 'the refusal carries a detail text');
    assert.ok(answer.body.detail.startsWith('tiny.ddd: '), 'the host names the file: ' + answer.body.detail);
    assert.equal(await statusLine.innerText(), answer.body.detail, 'the page does not name it again');
    assert.equal(await page.locator('.ftab[data-file]').count(), before);
    assert.ok(await page.locator('#view').isVisible(), 'the shown report stays');
  });

  test('of three files the second is refused: two open, the third shown, the error stays', async () => {
    const before = await page.locator('.ftab[data-file]').count();
    await page.setInputFiles('#fileInput', [cardFile, path.join(dir, 'tiny.ddd'), cardFile]);
    await page.locator('.ftab[data-file="' + (before + 1) + '"]').waitFor();
    await page.locator('#status.err').waitFor();
    assert.equal(await page.locator('.ftab[data-file]').count(), before + 2);
    assert.ok(await page.locator('.ftab[data-file="' + (before + 1) + '"]').evaluate((e) => e.classList.contains('active')));
    assert.match(await page.locator('#status').innerText(), /^tiny\.ddd: \S/);
  });

  test('the vehicle-unit report shows its header and days', async (t) => {
    if (!vuFile) {
      t.skip('no synthetic unit file: ' + vuReason);
      return;
    }
    const idx = (await page.locator('.ftab[data-file] .ficon').allTextContents()).indexOf('🚚');
    await page.locator('.ftab[data-file="' + idx + '"]').click();
    assert.match(await page.locator('.head h2').innerText(), /^🚚 /);
    assert.match(await page.locator('.head').innerText(), /Бордово устройство/);
    const tabs = await page.locator('.tabs .tab').evaluateAll((els) => els.map((e) => e.dataset.tab));
    assert.ok(['cards', 'overspeed', 'technical'].every((k) => tabs.includes(k)) && !tabs.includes('vehicles'), tabs.join(','));
    // The rows follow the summary's days; which days a unit file yields is the engine's own test.
    const count = Number(await page.locator('.tab[data-tab="days"] .cnt').innerText());
    assert.equal(await page.locator('.day').count(), count);
    if (count === 0) assert.equal(await page.locator('.tabbody').innerText(), 'Няма записи за дейности.');
    else assert.ok(await page.locator('.day .dmid svg').first().isVisible());
  });

  test('closing files: one by its mark, then all after confirming', async () => {
    const count = await page.locator('.ftab[data-file]').count();
    if (count > 1) {
      page.once('dialog', (d) => {
        assert.equal(d.message(), 'Да се затворят ли всички ' + count + ' файла?');
        d.accept();
      });
      await page.locator('.ftab.closeall').click();
    } else {
      await page.locator('.ftab[data-file="0"] .fclose').click();
    }
    assert.equal(await page.locator('.ftab').count(), 0);
    assert.ok(await page.locator('#view').isHidden());
    assert.ok(await page.locator('#fileTabs').isHidden());
    assert.ok(!(await page.locator('#drop').evaluate((e) => e.classList.contains('compact'))));

    await page.setInputFiles('#fileInput', [cardFile, cardFile]);
    await page.locator('.ftab[data-file="1"]').waitFor();
    await page.locator('.ftab[data-file="0"]').click();
    await page.locator('.ftab[data-file="1"] .fclose').click();
    assert.equal(await page.locator('.ftab[data-file]').count(), 1);
    assert.ok(await page.locator('.ftab[data-file="0"]').evaluate((e) => e.classList.contains('active')));
    await page.locator('.ftab[data-file="0"] .fclose').click();
    assert.ok(await page.locator('#view').isHidden());
  });

  test('no script error happened on the way', () => {
    assertNoScriptErrors(ui);
  });

  test('a failing tab body is contained, shown and reported once', async () => {
    await page.setInputFiles('#fileInput', [cardFile]);
    await page.locator('.day').first().waitFor();
    const reported = page.waitForRequest((r) => r.url().endsWith('/api/client-error'));
    await page.evaluate(() => {
      window.KVReport.daysHtml = () => { throw new Error('проба <x>'); };
      window.KV.render();
    });
    const body = JSON.parse((await reported).postData());
    assert.equal(body.where, 'tab:days');
    assert.match(body.msg, /проба <x>/);
    assert.ok(body.ua.length > 0);
    assert.equal(await page.locator('.tabbody').innerText(), 'Тази секция не можа да се покаже.');
    assert.equal(await page.locator('#status.err').innerText(),
      'Грешка при показване (tab:days): проба <x>. Изпратена е техническа информация за отстраняване.');
    assert.ok(await page.locator('.head h2').isVisible(), 'the header stays');
    await page.locator('.tab[data-tab="raw"]').click();
    await page.locator('.rawtree').waitFor();
    assert.equal(clientErrors.length, 1);
  });
});
