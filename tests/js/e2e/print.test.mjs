// Printing and exports in a real browser against the real program: the company
// dialog, the driver protocol and the reports printed to PDF (read back with
// poppler's pdftoppm and pdftotext), and the CSV and JSON downloads parsed back.
//
//   KV_BIN_DIR=<build>/bin node --test --test-concurrency=1 tests/js/e2e/
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { binaries, synthFile, synthTo, browserSession, assertNoScriptErrors, ARTIFACTS } from './harness.mjs';

const bins = binaries();
const poppler = ['pdftoppm', 'pdftotext', 'pdfinfo'].every((p) => spawnSync(p, ['-v']).error === undefined);
const skip = bins.skip || (poppler ? false : 'poppler-utils is not installed (pdftoppm, pdftotext, pdfinfo)');

// A winter card (Bulgarian time is UTC+2) with four known infringements:
//  16.01: 5:30 of driving from 05:15 UTC without a break: continuous driving, 4:30 exceeded at 09:45 UTC
//         (11:45 local), 60 min over: SI, 300 лв;
//  17.01: 11:00 of driving in the working day from 05:00 UTC (07:00 local): over the extended 10 h, SI, 100 лв;
//  and no country entered at the start or end of either working day (07:00 local each): 100 лв each.
// Together 600 лв (306,78 €).
const DRIVER = 'ИВАН СТОЯНОВ';
const VIOLATION_TIMES = ['16.01.2024 07:00', '16.01.2024 11:45', '17.01.2024 07:00'];
function cardDescription() {
  return {
    generation: 1,
    code_page: 5,
    card: {
      number: 'BG00000055544400', nation: 7, authority: 'ИААА', issue: '2022-02-01T09:00:00Z',
      validity_begin: '2022-02-01T00:00:00Z', expiry: '2027-01-31T23:59:59Z',
    },
    holder: { surname: 'СТОЯНОВ', first_names: 'ИВАН', birth_date: '1981-04-02', language: 'bg' },
    licence: { number: '300112233', nation: 7, authority: 'МВР' },
    days: [
      { date: '2024-01-15', distance: 0, changes: [{ min: 0, act: 'rest' }] },
      {
        date: '2024-01-16', distance: 420, changes: [
          { min: 0, act: 'rest' }, { min: 300, act: 'work' }, { min: 315, act: 'drive' }, { min: 645, act: 'rest' },
          { min: 690, act: 'drive' }, { min: 840, act: 'rest' }],
      },
      {
        date: '2024-01-17', distance: 610, changes: [
          { min: 0, act: 'rest' }, { min: 300, act: 'drive' }, { min: 570, act: 'rest' }, { min: 615, act: 'drive' },
          { min: 885, act: 'rest' }, { min: 930, act: 'drive' }, { min: 1050, act: 'rest' }],
      },
      { date: '2024-01-18', distance: 0, changes: [{ min: 0, act: 'rest' }] },
    ],
  };
}

const COMPANY = { Name: 'ТРАНС ЛОГИСТИК ООД', Eik: '204123456', Addr: 'София, бул. Европа 1', Person: 'Мария Колева', Role: 'Ръководител транспорт' };

/** A small valid PNG of w×h pixels in one colour. */
function png(w, h) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type), data]);
    const c = Buffer.alloc(4);
    c.writeUInt32BE(crc(td));
    return Buffer.concat([len, td, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: w }, () => [31, 95, 153]).flat())]);
  const raw = Buffer.concat(Array.from({ length: h }, () => row));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

/** Parses CSV text with ";" separators, quoted fields and CR LF rows. */
function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i++; } else if (c === '"') quoted = false; else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ';') { row.push(field); field = ''; } else if (c === '\r' && text[i + 1] === '\n') { row.push(field); rows.push(row); row = []; field = ''; i++; } else field += c;
  }
  row.push(field);
  rows.push(row);
  return rows;
}

/** Prints the page to PDF with its own page size; returns {pages, width, height (pt), text, pngs}. */
async function printed(page, dir, name) {
  const file = path.join(dir, name + '.pdf');
  fs.writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  const info = spawnSync('pdfinfo', [file], { encoding: 'utf8' }).stdout;
  const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
  const text = spawnSync('pdftotext', ['-raw', file, '-'], { encoding: 'utf8' }).stdout;
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  for (const old of fs.readdirSync(ARTIFACTS)) if (old.startsWith(name + '-') && old.endsWith('.png')) fs.rmSync(path.join(ARTIFACTS, old));
  const r = spawnSync('pdftoppm', ['-png', '-r', '96', file, path.join(ARTIFACTS, name)]);
  assert.equal(r.status, 0, String(r.stderr));
  const pngs = fs.readdirSync(ARTIFACTS).filter((f) => f.startsWith(name + '-') && f.endsWith('.png'));
  return { pages: Number(/Pages:\s+(\d+)/.exec(info)[1]), width: Number(size[1]), height: Number(size[2]), text, pngs };
}

const MM = 72 / 25.4;

describe('printing and exports in the browser', { skip }, () => {
  let cardFile;
  let vuFile = null;
  const ui = browserSession(bins, {
    prepare: (dir) => {
      cardFile = synthFile(bins.dddsynth, dir, 'C_IVAN_20240118.ddd', ['card'], JSON.stringify(cardDescription()));
      vuFile = synthTo(bins.dddsynth, dir, 'V_DEMO.ddd', ['demo-vu']).file;
      fs.writeFileSync(path.join(dir, 'logo.png'), png(40, 20));
      const big = png(4, 4);
      fs.writeFileSync(path.join(dir, 'big.png'), Buffer.concat([big, Buffer.alloc(307201 - big.length)]));
    },
  });
  let page;
  let dir;

  before(async () => {
    ({ page, dir } = ui);
    // Headless chromium has no print dialog: record the calls and print to PDF instead.
    await page.evaluate(() => {
      window.__prints = 0;
      window.print = () => { window.__prints++; };
    });
  });


  test('the company dialog stores the trimmed details and the logo, and refuses a logo over 300 KB', async () => {
    await page.locator('#btnCompany').click();
    const dlg = page.locator('#dlgCompany');
    await dlg.waitFor();
    assert.equal(await dlg.locator('h3').innerText(), 'Данни на фирмата (за протоколите)');
    assert.equal(await page.locator('#coName').getAttribute('placeholder'), 'напр. ТРАНС ООД');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'coName');

    const alerts = [];
    page.on('dialog', (d) => { alerts.push(d.message()); d.accept(); });
    await page.setInputFiles('#coLogo', path.join(dir, 'big.png'));
    await page.waitForFunction(() => document.getElementById('coLogo').value === '');
    assert.deepEqual(alerts, ['Логото е твърде голямо (макс. 300 KB).']);
    assert.equal(await page.locator('#coLogoPrev img').count(), 0);

    await page.setInputFiles('#coLogo', path.join(dir, 'logo.png'));
    await page.locator('#coLogoPrev img').waitFor();
    for (const [k, v] of Object.entries(COMPANY)) await page.fill('#co' + k, '  ' + v + ' ');
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, 'dialog-company.png') });
    await page.locator('#coSave').click();
    assert.ok(await dlg.isHidden());
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('company')));
    assert.deepEqual({ ...stored, Logo: undefined }, { ...COMPANY, Logo: undefined });
    assert.match(stored.Logo, /^data:image\/png;base64,/);

    // Opening again shows what is stored; "Отказ" keeps it unchanged.
    await page.locator('#btnCompany').click();
    assert.equal(await page.inputValue('#coName'), COMPANY.Name);
    assert.equal(await page.locator('#coLogoPrev button').innerText(), 'Премахни');
    await page.fill('#coName', 'ДРУГО');
    await page.locator('#coCancel').click();
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('company'))).Name, COMPANY.Name);
  });

  test('the buttons need an open file first', async () => {
    // The file actions are hidden without a file; the menu's entry points answer with the status line.
    await page.evaluate(() => window.KV.openPrint());
    assert.equal(await page.locator('#status.err').innerText(), 'Първо отворете .DDD файл.');
    assert.ok(await page.locator('#dlgPrint').isHidden());
    // The browser's own print without a file prints that sentence, not an empty page.
    await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    const pdf = await printed(page, dir, 'ctrl-p-nofile');
    assert.equal(pdf.pages, 1);
    assert.equal(pdf.text.trim(), 'Първо отворете .DDD файл.');
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  });

  test('the driver protocol lists the known violations on one A4 page', async () => {
    await page.setInputFiles('#fileInput', [cardFile]);
    await page.locator('.day').first().waitFor();
    await page.locator('#btnProto').click();
    await page.locator('#dlgProto').waitFor();
    assert.deepEqual(await page.locator('#prDriver option').allTextContents(), [DRIVER + ' · BG00000055544400']);
    assert.equal(await page.inputValue('#prFrom'), '15.01.2024');
    assert.equal(await page.inputValue('#prTo'), '18.01.2024');
    assert.equal(await page.locator('#prInfo').innerText(), 'Нарушения: 4 · ориентировъчни глоби: 600 лв');
    await page.fill('#prFrom', '17.01.2024');
    await page.locator('#prFrom').dispatchEvent('change');
    assert.equal(await page.locator('#prInfo').innerText(), 'Нарушения: 2 · ориентировъчни глоби: 200 лв');
    await page.fill('#prFrom', '15.01.2024');
    await page.locator('#prFrom').dispatchEvent('change');
    await page.fill('#prNumber', '17/2024');
    await page.screenshot({ path: path.join(ARTIFACTS, 'dialog-protocol.png') });

    await page.locator('#prPrint').click();
    await page.waitForFunction(() => window.__prints === 1);
    assert.ok(await page.locator('#dlgProto').isHidden());
    assert.equal(await page.locator('#pageStyle').innerText(), '@page { size: A4; margin: 15mm 14mm 16mm; }');
    const pdf = await printed(page, dir, 'protocol-card');
    assert.equal(pdf.pages, 1, pdf.text);
    assert.equal(pdf.pngs.length, 1);
    assert.ok(Math.abs(pdf.width - 210 * MM) < 2 && Math.abs(pdf.height - 297 * MM) < 2, pdf.width + '×' + pdf.height);
    const text = pdf.text.replace(/\s+/g, ' ');
    for (const s of [COMPANY.Name, 'ЕИК ' + COMPANY.Eik, 'ПРОТОКОЛ № 17/2024', 'на водача ' + DRIVER, 'Обяснения на водача:',
      'Водач: ' + DRIVER, COMPANY.Role + ': ' + COMPANY.Person, 'Изготвено с Kestrelview']) {
      assert.ok(text.includes(s), s + ' in\n' + pdf.text);
    }
    for (const t of VIOLATION_TIMES) assert.ok(text.includes(t), t + ' in\n' + pdf.text);
    assert.ok(text.includes('Общо нарушения: 4 · възможни глоби за водача по ЗАвП: 600 лв (≈ 306,78 €)'), pdf.text);
    assert.ok(text.includes('за периода от 15.01.2024 до 18.01.2024'), pdf.text);
  });

  test('the protocol number stays between openings; no violations gives the sentence', async () => {
    await page.locator('#btnProto').click();
    assert.equal(await page.inputValue('#prNumber'), '17/2024');
    await page.fill('#prFrom', '18.01.2024');
    await page.locator('#prFrom').dispatchEvent('change');
    assert.equal(await page.locator('#prInfo').innerText(), 'Няма нарушения за този водач и период.');
    await page.locator('#prPrint').click();
    await page.waitForFunction(() => window.__prints === 2);
    const pdf = await printed(page, dir, 'protocol-none');
    assert.equal(pdf.pages, 1);
    assert.ok(pdf.text.includes('За посочения период не са установени нарушения.'), pdf.text);
  });

  test('the A4 report prints the chosen range and sections with the company header', async () => {
    await page.locator('#btnPrint').click();
    await page.locator('#dlgPrint').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'ptPrint');
    assert.equal(await page.locator('#ptQuick .active').innerText(), 'Всички', '4 days: all of them');
    assert.ok(await page.locator('#ptSections [data-sec="technical"]').isHidden(), 'no technical section for a card');
    await page.screenshot({ path: path.join(ARTIFACTS, 'dialog-print.png') });
    // A reversed choice prints the same range.
    await page.selectOption('#ptFrom', '2024-01-17');
    await page.selectOption('#ptTo', '2024-01-16');
    await page.locator('#ptPrint').click();
    await page.waitForFunction(() => window.__prints === 3);
    assert.equal(await page.locator('#pageStyle').innerText(), '@page { size: A4; margin: 12mm 12mm 14mm; }');
    const pdf = await printed(page, dir, 'report-a4');
    assert.ok(pdf.pages >= 1);
    assert.ok(Math.abs(pdf.width - 210 * MM) < 2, String(pdf.width));
    const text = pdf.text.replace(/\s+/g, ' ');
    for (const s of [COMPANY.Name, 'Отчет от шофьорска карта', 'Период: 16.01.2024 – 17.01.2024', 'Часовете са в българско време',
      'Обобщение за периода (2 дни)', 'Дейности по дни', '16.01.2024 вт', '17.01.2024 ср', 'Водач (име и подпис)',
      'Използвани превозни средства', 'Цифровите подписи не са проверени.', 'Изготвено с Kestrelview']) {
      assert.ok(text.includes(s), s + ' in\n' + pdf.text);
    }
    assert.ok(!text.includes('15.01.2024 пн') && !text.includes('18.01.2024 чт'), 'days outside the range stay out');
  });

  test('the 57 mm strip prints one narrow page per day', async () => {
    await page.locator('#btnPrint').click();
    await page.locator('input[name="ptFormat"][value="strip"]').check();
    assert.equal(await page.locator('#ptSections').evaluate((e) => e.style.opacity), '0.45');
    await page.locator('#ptQuick [data-quick="all"]').click();
    await page.locator('#ptPrint').click();
    await page.waitForFunction(() => window.__prints === 4);
    assert.match(await page.locator('#pageStyle').innerText(), /^@page \{ size: 57mm \d+mm; margin: 4\.5mm; \}$/);
    const pdf = await printed(page, dir, 'strip');
    assert.equal(pdf.pages, 4, pdf.text);
    assert.ok(Math.abs(pdf.width - 57 * MM) < 1, 'width ' + pdf.width / MM + ' mm');
    const text = pdf.text.replace(/\s+/g, ' ');
    for (const s of ['24ч КАРТА — ДЕЙНОСТИ', '16.01.2024 вт', 'ОБЩО ЗА ДЕНЯ', 'Подпис на водача', DRIVER]) {
      assert.ok(text.includes(s), s + ' in\n' + pdf.text);
    }
    // Escape and a click on the backdrop close the dialog without printing.
    await page.locator('#btnPrint').click();
    await page.locator('input[name="ptFormat"][value="a4"]').check();
    await page.keyboard.press('Escape');
    assert.ok(await page.locator('#dlgPrint').isHidden());
    await page.locator('#btnPrint').click();
    await page.mouse.click(5, 5);
    assert.ok(await page.locator('#dlgPrint').isHidden());
    assert.equal(await page.evaluate(() => window.__prints), 4);
  });

  test('the browser\'s own print (Ctrl+P) prints the open report, never an empty page', async () => {
    // What the print area held last time is gone after printing; a print started by the browser builds the report again.
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    const pdf = await printed(page, dir, 'ctrl-p');
    const text = pdf.text.replace(/\s+/g, ' ');
    assert.ok(text.includes('Отчет от шофьорска карта') && text.includes(DRIVER), pdf.text);
    assert.ok(!text.includes('Пуснете .DDD файл тук'), 'the page itself is not printed');
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  });

  test('the activity CSV opens with a byte-order mark and parses back to the day segments', async () => {
    const [dl] = await Promise.all([page.waitForEvent('download'), page.locator('#btnCsv').click()]);
    assert.equal(dl.suggestedFilename(), 'C_IVAN_20240118_дейности.csv');
    const bytes = fs.readFileSync(await dl.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const rows = parseCsv(bytes.toString('utf8').slice(1));
    assert.deepEqual(rows[0], ['Дата', 'Слот', 'От (българско време)', 'До (българско време)', 'Минути', 'Продължителност', 'Дейност',
      'Карта', 'Екипаж', 'Ръчно въведено']);
    const expected = await page.evaluate(() => window.KV.curView().days.reduce((n, d) => n + d.segments.length, 0));
    assert.equal(rows.length - 1, expected);
    assert.ok(rows.every((r) => r.length === 10));
    // 16.01: 5:30 of driving from 05:15 UTC, 07:15 Bulgarian time.
    assert.ok(rows.some((r) => r.join('|') === '16.01.2024|шофьор|07:15|12:45|330|5:30|Шофиране|да|не|не'), rows.map((r) => r.join('|')).join('\n'));
  });

  test('with the interface in English the CSV is named for it', async () => {
    await page.evaluate(() => window.I18N.setLang('en'));
    const [dl] = await Promise.all([page.waitForEvent('download'), page.locator('#btnCsv').click()]);
    await page.evaluate(() => window.I18N.setLang('bg'));
    assert.equal(dl.suggestedFilename(), 'C_IVAN_20240118_activities.csv');
  });

  test('the JSON download is the decoded file', async () => {
    const [dl] = await Promise.all([page.waitForEvent('download'), page.locator('#btnJson').click()]);
    assert.equal(dl.suggestedFilename(), 'C_IVAN_20240118.json');
    const text = fs.readFileSync(await dl.path(), 'utf8');
    assert.deepEqual(JSON.parse(text), await page.evaluate(() => window.KV.files[window.KV.current].raw));
    assert.ok(text.startsWith('{\n  "'), 'indented by 2 spaces');
  });

  test('a vehicle unit offers one protocol per driver and prints its A4 report', async (t) => {
    if (!vuFile) {
      t.skip('no synthetic unit file');
      return;
    }
    await page.setInputFiles('#fileInput', [vuFile]);
    await page.locator('.ftab[data-file="1"].active').waitFor();
    await page.locator('#btnProto').click();
    const drivers = await page.evaluate(() => window.KV.curView().drivers.map((d) => d.driver_card));
    const options = await page.locator('#prDriver option').allTextContents();
    assert.equal(options.length, drivers.length);
    drivers.forEach((card, i) => assert.ok(options[i].endsWith(' · ' + card), options[i]));
    await page.locator('#prPrint').click();
    await page.waitForFunction(() => window.__prints === 5);
    const proto = await printed(page, dir, 'protocol-vu');
    assert.ok(proto.text.replace(/\s+/g, ' ').includes('данни от карта на водача № ' + drivers[0]), proto.text);

    await page.locator('#btnPrint').click();
    await page.locator('#ptPrint').click();
    await page.waitForFunction(() => window.__prints === 6);
    const pdf = await printed(page, dir, 'report-vu');
    const text = pdf.text.replace(/\s+/g, ' ');
    for (const s of ['Отчет от бордово устройство', 'Поставени карти', 'Калибрирания', 'Рег. номер']) assert.ok(text.includes(s), s);

    await page.locator('#btnPrint').click();
    await page.locator('input[name="ptFormat"][value="strip"]').check();
    await page.locator('#ptQuick [data-quick="last"]').click();
    await page.locator('#ptPrint').click();
    await page.waitForFunction(() => window.__prints === 7);
    const strip = await printed(page, dir, 'strip-vu');
    assert.equal(strip.pages, 1);
    assert.ok(Math.abs(strip.width - 57 * MM) < 1);
    assert.ok(strip.text.includes('24ч ТУ — ДЕЙНОСТИ') && strip.text.includes('КАРТИ'), strip.text);
  });

  test('no script error happened on the way', () => {
    assertNoScriptErrors(ui);
  });
});
