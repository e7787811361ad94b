import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { F, load } from './load.mjs';

const R = load('report');

const seg = (start, end, type, extra = {}) =>
  ({ slot: 'driver', start, end, minutes: end - start, type, card: true, team: false, ...extra });
const day = (date, segments, extra = {}) => ({ date, segments, totals: F.totalsOf(segments, 'driver'), ...extra });

function cardSummary(over = {}) {
  return {
    kind: 'card',
    file_name: 'C_20240310.ddd',
    file_size: 25395,
    generation: 'Gen1',
    keys_loaded: false,
    signatures: { checked: 0, verified: 0 },
    warnings: [],
    identity: { name: 'Иван Петров', card_number: 'BG0000000123456', card_nation: 'BG', last_card_download: '2024-03-05T08:00:00Z' },
    days: [
      day('2024-03-01', [seg(0, 480, 'rest'), seg(480, 1081, 'drive'), seg(1081, 1440, 'rest')], { distance: 700 }),
      day('2024-03-10', [seg(0, 480, 'rest'), seg(480, 1080, 'drive'), seg(1080, 1440, 'rest')], { distance: 650 }),
    ],
    work_periods: [],
    rest_report: { summary: {}, rests: [], breaks: [] },
    time_report: { summary: {}, violations: [], periods: [], weeks: [] },
    ...over,
  };
}

describe('previous download and analysis period', () => {
  test('the previous download counts only strictly inside the data', () => {
    const at = (pd) => R.prevDownload(cardSummary({ identity: { last_card_download: pd } }));
    assert.equal(at('2024-03-05T08:00:00Z'), '2024-03-05T08:00:00Z');
    assert.equal(at('2024-03-01T00:00:00Z'), null, 'equal to the first day at 00:00 UTC');
    assert.equal(at('2024-03-11T00:00:00Z'), null, 'after the last day');
    assert.equal(at(null), null);
    const vu = { kind: 'vu', overview: { last_download_time: '2024-03-04T10:00:00Z' }, days: cardSummary().days };
    assert.equal(R.prevDownload(vu), '2024-03-04T10:00:00Z');
    assert.equal(R.defaultFrom(cardSummary({ identity: {} })), '');
  });

  test('view keeps records ending at or after the start and recounts the rest summary', () => {
    const from = '2024-03-05T00:00:00Z';
    const s = cardSummary({
      work_periods: [{ start: '2024-03-04T05:00:00Z', end: '2024-03-05T01:00:00Z' }, { start: '2024-03-03T05:00:00Z', end: '2024-03-03T18:00:00Z' }, { start: '2024-03-06T05:00:00Z' }],
      rest_report: {
        summary: { bad: 9, weekly: 9, daily: 9, warn: 9, breaks_bad: 9, other: 'kept' },
        rests: [
          { end: '2024-03-05T00:00:00Z', minutes: 1440, status: 'bad' },
          { end: '2024-03-06T00:00:00Z', minutes: 1439, status: 'warn' },
          { end: '2024-03-07T00:00:00Z', minutes: 539, status: 'ok' },
          { end: '2024-03-04T23:59:00Z', minutes: 2700, status: 'bad' },
          { minutes: 700, status: 'bad' },
        ],
        breaks: [{ exceeded_at: '2024-03-06T10:00:00Z' }, { end: '2024-03-04T10:00:00Z', exceeded_at: '2024-03-06T10:00:00Z' }],
      },
      time_report: {
        summary: { full_weeks: 2, bad: 99 },
        violations: [
          { time: '2024-03-04T20:00:00Z', end: '2024-03-05T02:00:00Z', severity: 'bad', category: 'Шофиране', eu: 'SI', fine_bgn: 100 },
          { time: '2024-03-04T10:00:00Z', severity: 'bad', category: 'Шофиране', eu: 'MSI', fine_bgn: 500 },
          { time: '2024-03-06T10:00:00Z', severity: 'warn', fine_bgn: 50 },
        ],
        periods: [{ end: '2024-03-05T10:00:00Z' }, { end: '2024-03-04T10:00:00Z' }],
        weeks: [{ week: '2024-02-26', week_end: '2024-03-03' }, { week: '2024-03-04', week_end: '2024-03-10' }],
      },
    });
    const v = R.view(s, from);
    assert.equal(v.work_periods.length, 2, 'by end, else start');
    assert.deepEqual(v.rest_report.rests.map((r) => r.minutes), [1440, 1439, 539]);
    assert.deepEqual(
      { ...v.rest_report.summary },
      { bad: 1, weekly: 1, daily: 1, warn: 1, breaks_bad: 1, other: 'kept' },
    );
    assert.equal(v.time_report.violations.length, 2, 'a violation that began before the start but ended after it stays');
    assert.equal(v.time_report.summary.bad, 1);
    assert.equal(v.time_report.summary.warn, 1);
    assert.equal(v.time_report.summary.full_weeks, 2);
    assert.equal(v.time_report.periods.length, 1);
    assert.deepEqual(v.time_report.weeks.map((w) => w.week), ['2024-03-04']);
    assert.equal(s.rest_report.rests.length, 5, 'the summary itself is not changed');
    assert.equal(R.view(s, '').rest_report, s.rest_report, 'no start: nothing is filtered');
  });

  test('summarize counts, classes and fines', () => {
    const sum = R.summarize([
      { severity: 'bad', category: 'A', eu: 'MSI', fine_bgn: 1000 },
      { severity: 'bad', category: 'A', eu: 'VSI', fine_bgn: 200 },
      { severity: 'bad', category: 'B', eu: '', fine_bgn: 100 },
      { severity: 'bad', category: 'B', eu: 'XX' },
      { severity: 'warn', category: 'A', eu: 'SI', fine_bgn: 5000 },
    ]);
    assert.deepEqual(sum, {
      bad: 4, warn: 1, by_category: { A: 2, B: 2 }, by_eu: { MSI: 1, VSI: 1, SI: 0 }, fine_bgn: 1300, fine_eur: 664.68,
    });
  });

  test('period card: buttons, active choice and notes', () => {
    const s = cardSummary();
    const v = R.view(s, '2024-03-05T08:00:00Z');
    const html = R.rangeHtml(s, v, '2024-03-05T08:00:00Z');
    assert.match(html, /class="pbtn active" data-from="2024-03-05T08:00:00Z">След предишното изтегляне \(05\.03\.2024 10:00\)/);
    assert.match(html, /data-from="2024-02-12T00:00:00Z">Последните 28 дни/);
    assert.match(html, /Нарушенията и пропуските преди 05\.03\.2024 10:00 са скрити/);
    assert.doesNotMatch(html, /class="pdate active"/);
    const custom = R.rangeHtml(s, v, '2024-03-03T00:00:00Z');
    assert.match(custom, /class="pdate active"/);
    assert.match(custom, /value="03.03.2024"/, 'the date field writes the Bulgarian form');

    const none = cardSummary({ identity: { last_card_download: '2024-03-01T00:00:00Z' } });
    const noneHtml = R.rangeHtml(none, R.view(none, ''), '');
    assert.doesNotMatch(noneHtml, /След предишното изтегляне/);
    assert.match(noneHtml, /Във файла няма дата на предишно изтегляне в рамките на данните — показва се всичко\./);
    assert.match(noneHtml, /class="pbtn active" data-from="">Всички данни/);
  });
});

describe('tab list', () => {
  test('card and vehicle-unit tabs, counts and warning labels', () => {
    const card = R.tabList(cardSummary({
      vehicles: [{}, {}], places: [{}], events: [], controls: [{}],
      work_periods: [{ missing: true }, { missing: false }],
      rest_report: { summary: { bad: 1, breaks_bad: 2 } },
      time_report: { summary: { bad: 4 } },
    }), 0);
    assert.deepEqual(card.map((t) => t.key), ['days', 'vehicles', 'countries', 'rests', 'violations', 'places', 'events', 'faults', 'controls', 'raw']);
    const byKey = Object.fromEntries(card.map((t) => [t.key, t]));
    assert.equal(byKey.days.count, 2);
    assert.equal(byKey.vehicles.count, 2);
    assert.equal(byKey.controls.count, 1);
    assert.equal(byKey.faults.count, 0);
    assert.equal(byKey.countries.label, '⚠ Държави (пропуснати: 1)');
    assert.equal(byKey.rests.label, '⚠ Почивки (нарушения: 3)');
    assert.equal(byKey.violations.label, '⚠ Нарушения (4)');
    assert.equal(byKey.raw.count, undefined);

    const vu = R.tabList({
      kind: 'vu', days: [], card_iw: [{}], overview: { controls: [{}, {}] }, overspeed: [{}],
      technical: { calibrations: [{}, {}, {}] }, detailed_speed: [{}], gnss: [{}], borders: [{}, {}], loads: [], specific_conditions: [{}],
    }, 2);
    assert.deepEqual(vu.map((t) => t.key), ['days', 'cards', 'countries', 'rests', 'violations', 'places', 'events', 'faults', 'controls', 'overspeed', 'technical', 'speed', 'gnss', 'cross', 'raw']);
    const v = Object.fromEntries(vu.map((t) => [t.key, t]));
    assert.equal(v.controls.count, 2);
    assert.equal(v.technical.count, 3);
    assert.equal(v.gnss.count, 4);
    assert.equal(v.cross.label, 'Карта ↔ ТУ (2)');
    assert.equal(v.countries.label, 'Държави начало/край');

    const plainVu = R.tabList({ kind: 'vu', days: [], detailed_speed: [] }, 0).map((t) => t.key);
    assert.ok(!plainVu.includes('speed') && !plainVu.includes('gnss') && !plainVu.includes('cross'));
  });
});

describe('header card', () => {
  beforeEach(() => F.setZone('Europe/Sofia'));

  test('card header: title, sub-line, pairs and badges', () => {
    const s = cardSummary({
      file_size: 25395,
      identity: {
        name: 'Иван <Петров>', card_number: 'BG123', card_nation: 'BG', birth_date: '05.03.1980',
        card_validity_begin: '2020-01-01T00:00:00Z', card_expiry_date: '2024-12-31T23:59:59Z',
        licence_number: '', current_use_time: '2024-03-10T06:00:00Z', current_use_vehicle: 'BG CA1234AB',
      },
      work_periods: [{ missing: false }],
      warnings: ['Секция „Места“ не можа да се обработи: x'],
    });
    const html = R.headHtml(R.view(s, ''), 'Europe/Sofia');
    assert.match(html, /<h2>🪪 Иван &lt;Петров&gt;<\/h2>/);
    // 3 local days: the closing rest of 1 March spills into 2 March (Bulgarian time).
    assert.match(html, /C_20240310\.ddd · 24\.8 KB · 3 дни в местно време, 2 със записи \(01\.03\.2024 – 10\.03\.2024\)/);
    assert.match(html, /<dt>Карта №<\/dt><dd>BG123 \(BG\)<\/dd>/);
    assert.match(html, /<dt>Валидна<\/dt><dd>01\.01\.2020 – 31\.12\.2024<\/dd>/);
    assert.match(html, /<dt>Текуща\/последна сесия<\/dt><dd>10\.03\.2024 08:00 · BG CA1234AB<\/dd>/);
    assert.doesNotMatch(html, /Свидетелство за управление|Издадена от|Език/);
    assert.match(html, /badge warn" title="Не са заредени публичните ключове на ЕС \(ERCA\) — подписите не се проверяват">Подписи: непроверени/);
    assert.match(html, /badge good">Държави: всички въведени/);
    assert.match(html, /class="warnbox"><div>Секция „Места“ не можа да се обработи: x<\/div>/);
    assert.match(html, /Часове: <select id="tzSel"><option value="Europe\/Sofia" selected>българско време<\/option><option value="UTC">UTC \(както в тахографа\)<\/option>/);
  });

  test('signature and countries badges', () => {
    const sig = (keys, checked, verified) => R.headHtml(cardSummary({ keys_loaded: keys, signatures: { checked, verified } }), 'UTC');
    assert.match(sig(true, 5, 5), /badge good" title="Всички подписани блокове и сертификатите им са проверени[^"]*">Подписи: валидни 5\/5/);
    assert.match(sig(true, 5, 3), /badge warn" title="Подписът на 2 от 5 блока не се потвърждава[^"]*">Подписи: валидни 3\/5/);
    assert.match(sig(true, 0, 0), /badge warn" title="Във файла няма подписани блокове">Подписи: валидни 0\/0/);
    assert.match(sig(false, 5, 5), /badge warn" title="Не са заредени[^"]*">Подписи: непроверени/);
    const miss = R.headHtml(cardSummary({ work_periods: [{ missing: true }, { missing: true }] }), 'UTC');
    assert.match(miss, /badge bad">Пропуснати държави: 2/);
    assert.doesNotMatch(R.headHtml(cardSummary(), 'UTC'), /Държави/);
  });

  test('vehicle-unit header: defaults and composed pairs always shown', () => {
    const html = R.headHtml({ kind: 'vu', file_name: 'V.ddd', file_size: 1024, days: [], overview: {}, technical: { identification: { manufacturer: 'ACME', part_number: '' } } }, 'UTC');
    assert.match(html, /<h2>🚚 Бордово устройство<\/h2>/);
    assert.match(html, /V\.ddd · 1\.0 KB · 0 дни в UTC, 0 със записи<\/div>/);
    assert.match(html, /<dt>Налични данни<\/dt><dd> – <\/dd>/);
    assert.match(html, /<dt>Тахограф<\/dt><dd>ACME<\/dd>/);
    assert.doesNotMatch(html, /<dt>VIN|Сериен №|Предишно изтегляне/);
    assert.match(html, /badge kind">Бордово устройство/);
  });
});

describe('activity days and timeline', () => {
  beforeEach(() => F.setZone('UTC'));

  test('rows newest first, period totals, drive above 10 h highlighted', () => {
    const v = R.view(cardSummary(), '');
    const html = R.daysHtml(v, new Set());
    assert.ok(html.indexOf('data-date="2024-03-10"') < html.indexOf('data-date="2024-03-01"'));
    assert.match(html, /Общо за 2 дни: Шофиране: <b style="color:#d1453b">20:01<\/b>/);
    assert.match(html, /<b>Изминати: <\/b>1350 км/);
    const rows = html.split('class="day').slice(1);
    const row10 = rows.find((r) => r.includes('2024-03-10'));
    const row01 = rows.find((r) => r.includes('2024-03-01'));
    assert.match(row01, /class="dt-drive hot">Шоф\. <b>10:01<\/b>/);
    assert.match(row10, /class="dt-drive">Шоф\. <b>10:00<\/b>/);
    assert.doesNotMatch(html, /ddetail/);
    assert.equal(R.daysHtml({ kind: 'card', days: [] }, new Set()), '<p class="empty">Няма записи за дейности.</p>');
  });

  test('an expanded day shows its segment table; a vehicle unit also the co-driver slot', () => {
    const co = seg(0, 1440, 'avail', { slot: 'codriver', team: true });
    const v = { kind: 'vu', days: [day('2024-03-01', [co, seg(0, 600, 'drive', { team: true }), seg(600, 1440, 'rest', { card: false })], { odometer_midnight: 120500 })] };
    const html = R.daysHtml(v, new Set(['2024-03-01']));
    assert.match(html, /Слот шофьор.*Слот помощник/s);
    assert.match(html, /<td>00:00<\/td><td>10:00<\/td><td class="num">10:00<\/td><td><span style="color:#d1453b">⊙ Шофиране<\/span><\/td><td>поставена<\/td><td>екипаж<\/td>/);
    assert.match(html, /<span class="muted">без карта<\/span><\/td><td>един водач<\/td>/);
    assert.match(html, /Помощник:/);
    assert.match(html, /одом\. 120\s500 км/);
  });

  test('day places and missing-country marker use local dates', () => {
    F.setZone('Europe/Sofia');
    const v = {
      kind: 'card',
      days: [day('2024-03-01', [seg(0, 1440, 'rest')])],
      places: [
        { time: '2024-03-01T16:00:00Z', is_begin: false, country: 'BG', entry: 'Край' },
        { time: '2024-03-01T04:00:00Z', is_begin: true, country: 'RO', entry: 'Начало' },
        { time: '2024-03-01T22:30:00Z', is_begin: true, country: 'GR', entry: 'Начало' },
      ],
      work_periods: [
        { start: '2024-03-01T04:00:00Z', end: '2024-03-01T16:00:00Z', missing: true, begin_state: 'missing', end_state: 'ok' },
        { start: '2024-02-29T04:00:00Z', end: '2024-03-01T01:00:00Z', missing: true, begin_state: 'ok', end_state: 'missing' },
        { start: '2024-03-01T05:00:00Z', end: '2024-03-01T06:00:00Z', missing: false, begin_state: 'missing' },
      ],
    };
    const html = R.daysHtml(R.view(v, ''), new Set());
    const row = html.split('data-date="2024-03-01"')[1].split('data-date=')[0];
    assert.match(row, /▶ RO 06:00<\/span> <span class="dplace" title="Край 01\.03\.2024 18:00">■ BG 18:00/);
    assert.doesNotMatch(row, /GR/, 'a place after local midnight belongs to the next day');
    assert.match(row, /⚠ липсва държава: начало и край/);
  });

  test('timeline geometry, colours and hints', () => {
    const d = day('2024-03-01', [
      seg(0, 360, 'rest', { card: false, team: true }),
      seg(360, 600, 'drive', { team: true }),
      seg(600, 660, 'work', { card: false }),
      seg(660, 720, 'work', { card: false, unknown: true }),
      seg(0, 1440, 'avail', { slot: 'codriver' }),
    ]);
    const svg = R.timelineSvg(d, 'driver', 34, 'card');
    assert.match(svg, /viewBox="0 0 1440 34" preserveAspectRatio="none"/);
    assert.match(svg, /aria-label="Дейности за 01\.03\.2024"/);
    assert.match(svg, /<rect x="0" y="4" width="1440" height="18" fill="#f1f3f6"\/>/);
    const rects = [...svg.matchAll(/<rect class="seg" x="(\d+)" y="([\d.]+)" width="(\d+)" height="([\d.]+)" fill="([^"]+)"[^>]*><title>([^<]*)<\/title>/g)]
      .map((m) => m.slice(1));
    assert.deepEqual(rects, [
      ['0', '16.6', '360', '5.4', '#b9bec7', '00:00–06:00 Почивка (6:00) — без карта (ръчно въведено)'],
      ['360', '4', '240', '18', '#d1453b', '06:00–10:00 Шофиране (4:00) — екипаж'],
      ['600', '8.5', '60', '13.5', '#b9bec7', '10:00–11:00 Работа (1:00) — без карта'],
      ['660', '16.6', '60', '5.4', '#dcc58f', '11:00–12:00 Карта извън тахографа — неизвестна дейност (1:00)'],
    ].map((r) => r.map(String)));
    assert.match(R.daysHtml(R.view({ kind: 'card', days: [d] }, ''), new Set()),
      /background:#dcc58f"><\/i>Карта извън тахографа — неизвестна дейност</, 'the legend names unknown card-out time');
    assert.equal((svg.match(/<line /g) || []).length, 13);
    assert.match(svg, /x1="360" x2="360"[^>]*stroke-width="2"/);
    assert.match(svg, /x1="240" x2="240"[^>]*stroke-width="1"/);
    assert.match(svg, /<span style="left:0%">00<\/span><span style="left:12.5%">03<\/span>.*<span style="left:100%">24<\/span>/);
    const vuHint = R.timelineSvg(d, 'driver', 34, 'vu');
    assert.doesNotMatch(vuHint, /ръчно въведено/, 'only a card file marks manual entries');
    const co = R.timelineSvg(d, 'codriver', 24, 'vu');
    assert.equal((co.match(/class="seg"/g) || []).length, 1);
  });
});

describe('raw-data tree', () => {
  test('empty entries are hidden, verified stays, byte lists collapse above 64 numbers', () => {
    const raw = {
      block: { a: 0, b: '', c: [0, 0], d: { verified: true }, verified: false, n: 5, t: 'x"y' },
      empty: { verified: true, z: null },
      bytes65: Array.from({ length: 65 }, (_, i) => i),
      bytes64: Array.from({ length: 64 }, (_, i) => i),
    };
    const reg = [];
    const root = R.rawNodeHtml('root', raw, reg, true);
    assert.match(root, /<span class="rk">root<\/span> <span class="rc">\{3\}<\/span>/);
    assert.doesNotMatch(root, />empty</);
    assert.match(root, /<span class="rk">bytes65<\/span>: 65 байта/);
    assert.match(root, /<span class="rk">bytes64<\/span> <span class="rc">\[64\]<\/span>/);
    assert.match(root, /<span class="rk">block<\/span> <span class="rc">\{3\}<\/span>/);
    const blockId = reg.indexOf(raw.block);
    const kids = R.rawChildrenHtml(reg[blockId], reg);
    assert.match(kids, /<span class="rk">verified<\/span>: <span class="rv">false<\/span>/);
    assert.match(kids, /<span class="rk">t<\/span>: <span class="rv">"x&quot;y"<\/span>/);
    assert.doesNotMatch(kids, /"rk">[abcd]</);
    assert.ok(R.isEmptyValue({ verified: true, list: [0, '', { verified: false }] }));
    assert.ok(!R.isEmptyValue({ verified: true, x: 1 }));
  });

  test('parser notes are listed under their heading', () => {
    const html = R.rawHtml({ raw: {} }, { parser_notes: ['<note>'] }, []);
    assert.match(html, /<h3>Бележки от декодера<\/h3><div class="pnotes"><div>&lt;note&gt;<\/div>/);
    assert.doesNotMatch(R.rawHtml({ raw: {} }, { parser_notes: [] }, []), /Бележки/);
  });
});

describe('generic table', () => {
  test('empty message, numeric columns and empty cells', () => {
    assert.equal(R.table([{ h: 'A', cell: () => 1 }], []), '<p class="empty">Няма записи.</p>');
    assert.equal(R.table([], [], 'Нищо.'), '<p class="empty">Нищо.</p>');
    const html = R.table([{ h: 'A', cell: (r) => r.a }, { h: 'N', num: true, cell: (r) => r.n }], [{ a: 'x', n: null }]);
    assert.equal(html, '<div class="tbl-wrap"><table class="tbl"><thead><tr><th>A</th><th class="num">N</th></tr></thead><tbody><tr><td>x</td><td class="num"></td></tr></tbody></table></div>');
  });
});
