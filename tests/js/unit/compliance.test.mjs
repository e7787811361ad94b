import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { F, load } from './load.mjs';

const C = load('compliance');
const R = load('report');

/** The tables of an HTML text: header texts and the cell HTML of every body row. */
function tables(html) {
  return [...html.matchAll(/<table class="tbl">([\s\S]*?)<\/table>/g)].map(([, t]) => ({
    head: [...t.matchAll(/<th(?: [^>]*)?>([\s\S]*?)<\/th>/g)].map((m) => m[1]),
    rows: [...t.matchAll(/<tr>([\s\S]*?)<\/tr>/g)].slice(1)
      .map((m) => [...m[1].matchAll(/<td(?: [^>]*)?>([\s\S]*?)<\/td>/g)].map((c) => c[1])),
  }));
}
const text = (html) => html.replace(/<[^>]*>/g, '');
/** The cell of one column, by header, of a column set applied to one record. */
const cell = (cols, header, r) => cols.find((c) => c.h === header).cell(r);

const SI = { eu: 'SI', eu_label: 'Сериозно (SI)', eu_ref: 'Регл. (ЕС) 2016/403, Прил. I, т. 2' };
const FINE = { fine_bgn: 100, fine_eur: 51.13, fine_ref: 'ЗАвП чл. 93б, ал. 1' };

beforeEach(() => F.setZone('Europe/Sofia'));

describe('seriousness badge and fine cell', () => {
  test('euBadge by classification', () => {
    const cases = [
      [null, '<span class="muted">—</span>'],
      [{ eu: null, eu_label: null, eu_ref: null }, '<span class="muted">—</span>'],
      [{ rule: 'weekly_comp' }, '<span class="muted">—</span>'],
      [SI, '<span class="eu eu-si" title="Сериозно (SI) · Регл. (ЕС) 2016/403, Прил. I, т. 2">SI</span>'],
      [{ eu: 'MSI', eu_label: 'Най-сериозно (MSI)', eu_ref: 'x' }, '<span class="eu eu-msi" title="Най-сериозно (MSI) · x">MSI</span>'],
      [{ eu: 'VSI', eu_label: 'Много сериозно (VSI)', eu_ref: 'Регл. (ЕС) 2016/403, Прил. I, гр. 2, т. 13' },
        '<span class="eu eu-vsi" title="Много сериозно (VSI) · Регл. (ЕС) 2016/403, Прил. I, гр. 2, т. 13">VSI</span>'],
      [{ eu: '', eu_label: 'Леко', eu_ref: null }, '<span class="eu eu-minor" title="Под прага на сериозните нарушения по Регл. (ЕС) 2016/403">леко</span>'],
      [{ eu: null, eu_label: 'Леко' }, '<span class="eu eu-minor" title="Под прага на сериозните нарушения по Регл. (ЕС) 2016/403">леко</span>'],
    ];
    for (const [r, want] of cases) assert.equal(C.euBadge(r), want, JSON.stringify(r));
  });

  test('fineCell shows leva, euro and the article only for a non-zero fine', () => {
    assert.equal(C.fineCell(FINE), '<div class="finecell"><b class="fine">100 лв</b><div class="small muted">≈ 51,13 € · ЗАвП чл. 93б, ал. 1</div></div>');
    assert.equal(text(C.fineCell({ fine_bgn: 500, fine_eur: 255.65 })), '500 лв≈ 255,65 €', 'no article: no separator');
    for (const r of [null, {}, { fine_bgn: 0, fine_eur: 0 }, { fine_bgn: null, fine_eur: 51.13 }]) {
      assert.equal(C.fineCell(r), '<span class="muted">—</span>', JSON.stringify(r));
    }
  });

  test('fineSummaryHtml: the total in leva and euro and the counts after their badges', () => {
    const html = C.fineSummaryHtml({ fine_bgn: 300, fine_eur: 153.39, by_eu: { MSI: 1, VSI: 0, SI: 2 } });
    assert.match(html, /Ориентировъчни глоби за водача \(ЗАвП\)/);
    assert.match(html, /class="fb-total">300 лв<.*class="fb-eur">≈ 153,39 €/);
    assert.match(html, /Тежест по Регл\. \(ЕС\) 2016\/403/);
    assert.match(html, /eu-msi">MSI<\/span> <b>1<\/b>.*eu-vsi">VSI<\/span> <b>0<\/b>.*eu-si">SI<\/span> <b>2<\/b>/);
    assert.match(C.fineSummaryHtml({}), /0 лв<\/div><div class="fb-eur">≈ 0,00 €/, 'an empty summary shows zeros');
  });
});

describe('column sets', () => {
  test('every set starts with the driver column for a vehicle unit only', () => {
    for (const name of ['restCols', 'breakCols', 'violCols', 'periodCols', 'weekCols']) {
      const card = C[name](false);
      const vu = C[name](true);
      assert.notEqual(card[0].h, 'Водач', name);
      assert.equal(vu[0].h, 'Водач', name);
      assert.deepEqual(vu.slice(1).map((c) => c.h), card.map((c) => c.h), name);
      assert.equal(vu[0].cell({ driver: 'Иван <Иванов>' }), 'Иван &lt;Иванов&gt;');
      assert.equal(vu[0].cell({}), '<span class="muted">—</span>');
    }
    assert.deepEqual(C.violCols(false).map((c) => c.h),
      ['Време', 'Вид', 'Описание', 'Норма', 'Реално', 'Разлика', 'Оценка', 'Тежест (ЕС)', 'Глоба (водач)']);
  });

  test('colour thresholds of weeks and working days', () => {
    const weeks = C.weekCols(false);
    const periods = C.periodCols(false);
    const cases = [
      [weeks, 'Шофиране', 'drive', 3360, ''], [weeks, 'Шофиране', 'drive', 3361, 'bad'],
      [weeks, 'Шофиране 2 седм.', 'two_weeks', 5400, ''], [weeks, 'Шофиране 2 седм.', 'two_weeks', 5401, 'bad'],
      [weeks, 'Работно време', 'working', 2880, ''], [weeks, 'Работно време', 'working', 2881, 'warning'],
      [weeks, 'Работно време', 'working', 3600, 'warning'], [weeks, 'Работно време', 'working', 3601, 'bad'],
      [periods, 'Шофиране', 'drive', 540, ''], [periods, 'Шофиране', 'drive', 541, 'warning'],
      [periods, 'Шофиране', 'drive', 600, 'warning'], [periods, 'Шофиране', 'drive', 601, 'bad'],
    ];
    for (const [cols, header, key, minutes, cls] of cases) {
      const html = cell(cols, header, { [key]: minutes });
      const got = (/class="([a-z]+)"/.exec(html) || [, ''])[1];
      assert.equal(got, cls, header + ' ' + minutes + ': ' + html);
      assert.equal(text(html), F.hm(minutes));
    }
    assert.equal(cell(weeks, 'Шофиране 2 седм.', { two_weeks: null }), '', 'the first week has no two-week sum');
    assert.equal(cell(weeks, 'Седмица', { week: '2024-03-04', week_end: '2024-03-10' }), '04.03.2024 – 10.03.2024');
    assert.equal(text(cell(periods, 'Оценка', { status: 'warn', note: 'Удължено <9 ч>' })), '△ вниманиеУдължено &lt;9 ч&gt;');
  });

  test('violation rows: difference colour, status and a fine only for bad cases', () => {
    const cols = C.violCols(false);
    const bad = { time: '2024-03-05T21:30:00Z', category: 'Дневно шофиране', text: 'от 2024-03-05 21:30 UTC', norm: 540, actual: 600, over: 60, severity: 'bad', ...SI, ...FINE };
    const warn = { ...bad, severity: 'warn', fine_bgn: 500, fine_eur: 255.65 };
    assert.equal(cell(cols, 'Време', bad), '<span class="nw">05.03.2024 23:30</span>');
    assert.equal(cell(cols, 'Описание', bad), 'от 05.03.2024 23:30', 'embedded UTC times in local time');
    assert.equal(cell(cols, 'Вид', bad), '<b>Дневно шофиране</b>');
    assert.equal(cell(cols, 'Разлика', bad), '<span class="bad">+1:00</span>');
    assert.equal(cell(cols, 'Разлика', warn), '<span class="warning">+1:00</span>');
    assert.equal(cell(cols, 'Оценка', bad), '<span class="bad">✖ нарушение</span>');
    assert.equal(cell(cols, 'Оценка', warn), '<span class="warning">△ внимание</span>');
    assert.equal(cell(cols, 'Глоба (водач)', bad), C.fineCell(bad));
    assert.equal(cell(cols, 'Глоба (водач)', warn), '<span class="muted">—</span>', 'a warn case never shows its fine');
    assert.equal(cell(cols, 'Тежест (ЕС)', warn), C.euBadge(SI));
    const country = { time: '2024-03-05T05:00:00Z', category: 'Държава начало/край', norm: null, actual: null, over: null, severity: 'bad' };
    for (const h of ['Норма', 'Реално', 'Разлика']) assert.equal(cell(cols, h, country), '', h + ' is empty when null');
  });

  test('rest rows: difference, missing-card time, crew, classification and note', () => {
    const cols = C.restCols(false);
    const r = {
      start: '2024-03-05T20:00:00Z', end: '2024-03-06T04:00:00Z', kind: 'Недостатъчна дневна почивка', minutes: 480, nodata: 120,
      norm: 540, diff: -60, since_prev: 800, status: 'bad', crew: true, rule: 'daily_rest_reduced',
      note: 'след 2024-03-05 20:00 UTC', ...SI, ...FINE,
    };
    assert.equal(cell(cols, 'Реално', r), '<b>8:00</b><div class="small muted">2:00 без карта</div>');
    assert.equal(cell(cols, 'Реално', { minutes: 660, nodata: 0 }), '<b>11:00</b>');
    assert.equal(cell(cols, 'Норма', r), '9:00');
    assert.equal(cell(cols, 'Норма', { norm: null }), '');
    assert.equal(cell(cols, 'Разлика', r), '<span class="bad">\u22121:00</span>');
    assert.equal(cell(cols, 'Разлика', { diff: 0 }), '<span class="good">+0:00</span>');
    assert.equal(cell(cols, 'Разлика', { diff: null }), '');
    assert.equal(cell(cols, 'Работа преди нея', r), '13:20');
    const verdict = cell(cols, 'Оценка', r);
    assert.match(verdict, /^<span class="bad">✖ нарушение<\/span> <span class="badge crew" title="Екипно управление \(двама водачи\)">екипаж<\/span> /);
    assert.ok(verdict.includes(C.euBadge(SI) + ' <b class="fine">100 лв</b>'), verdict);
    assert.ok(verdict.endsWith('<div class="small muted">след 05.03.2024 22:00</div>'), verdict);
    const texts = Object.fromEntries(['ok', 'warn', 'bad', 'info'].map((s) => [s, cell(cols, 'Оценка', { status: s })]));
    assert.deepEqual(texts, {
      ok: '<span class="good">✔ OK</span>', warn: '<span class="warning">△ допустимо</span>',
      bad: '<span class="bad">✖ нарушение</span>', info: '<span class="muted">i</span>',
    });
  });

  test('break rows', () => {
    const cols = C.breakCols(false);
    const b = { start: '2024-03-05T06:00:00Z', exceeded_at: '2024-03-05T10:30:00Z', end: '2024-03-05T11:00:00Z', drive: 300, over: 30, ...SI, ...FINE };
    assert.deepEqual(cols.map((c) => text(String(c.cell(b)))), [
      '05.03.2024 08:00', '05.03.2024 12:30', '05.03.2024 13:00', '5:00', '+0:30', 'SI', '100 лв≈ 51,13 € · ЗАвП чл. 93б, ал. 1',
    ]);
    assert.equal(cell(cols, 'Над 4:30', b), '<span class="bad">+0:30</span>');
  });
});

describe('countries tab', () => {
  const place = (time, country, entry) => ({ time, country, entry });
  const wp = (start, end, begin_state, end_state, extra = {}) => ({
    start, end, minutes: 600, drive: 420, begin_state, end_state, missing: begin_state === 'missing' || end_state === 'missing',
    begin: begin_state === 'ok' ? place(start, 'BG', 'Въведено: начало') : null,
    end_entry: end_state === 'ok' ? place(end, 'RO', 'Въведено: край') : null, ...extra,
  });
  const periods = [
    wp('2024-03-08T05:00:00Z', '2024-03-08T15:00:00Z', 'ok', 'ongoing'),
    wp('2024-03-07T05:00:00Z', '2024-03-07T15:00:00Z', 'missing', 'ok'),
    wp('2024-03-06T05:00:00Z', '2024-03-06T15:00:00Z', 'ok', 'missing'),
    wp('2024-03-05T05:00:00Z', '2024-03-05T15:00:00Z', 'missing', 'missing'),
    wp('2024-03-04T05:00:00Z', '2024-03-04T15:00:00Z', 'unknown', 'ok'),
  ];

  test('headline with the fine, the table and the missing-only toggle', () => {
    const v = { kind: 'card', work_periods: periods, place_coverage: { full: false } };
    const all = C.countriesHtml(v, { onlyMissing: false });
    assert.match(all, /<span class="bad">Пропуснати: 3 от 5 работни периода<\/span> · глоба до 300 лв \(100 лв за всеки работен ден, чл\. 93в, ал\. 16 ЗАвП\)/);
    assert.match(all, /<input type="checkbox" id="onlyMissing"> покажи само пропуснатите/);
    assert.match(all, /Работният ден е периодът между две почивки от поне 7 часа\. За всеки период се търси въведена държава за <b>начало<\/b> \(до 3 ч преди първата дейност\) и за <b>край<\/b> \(до 3 ч след последната\)\./);
    assert.doesNotMatch(all, /covnote/);
    const [t] = tables(all);
    assert.deepEqual(t.head, ['Начало на периода', 'Край на периода', 'Продълж.', 'Шоф.', '▶ Държава начало', '■ Държава край']);
    assert.equal(t.rows.length, 5);
    assert.deepEqual(t.rows[0].slice(0, 4).map(text), ['08.03.2024 07:00', '08.03.2024 17:00', '10:00', '7:00']);
    assert.equal(t.rows[0][4], '<span class="good">✔ BG 08.03.2024 07:00</span><div class="small muted">Въведено: начало</div>');
    assert.equal(t.rows[0][5], '<span class="muted">периодът още тече</span>');
    assert.equal(t.rows[3][4], '<span class="bad">✖ НЕ Е ВЪВЕДЕНА</span>');
    assert.equal(t.rows[4][4], '<span class="muted">преди началото на данните</span>');
    assert.match(all, /„Преди началото на данните“ \/ „периодът още тече“ не са пропуски — началото или краят просто не попадат в изтегления файл\. Проверката е помощна; при съмнение вижте раздел „Места“\./);

    const only = C.countriesHtml(v, { onlyMissing: true });
    assert.match(only, /id="onlyMissing" checked/);
    assert.deepEqual(tables(only)[0].rows.map((r) => text(r[0])), ['07.03.2024 07:00', '06.03.2024 07:00', '05.03.2024 07:00']);

    const clean = { kind: 'card', work_periods: [periods[0]] };
    assert.match(C.countriesHtml(clean, {}), /<span class="good">Няма пропуснати въвеждания \(1 работни периода\)<\/span>/);
    assert.match(C.countriesHtml(clean, { onlyMissing: true }), /<p class="empty">Няма пропуснати въвеждания\.<\/p>/);
    assert.match(C.countriesHtml({ kind: 'card', work_periods: [] }, {}), /<p class="empty">Няма работни периоди\.<\/p>/);
  });

  test('the coverage note of a full card, with the number of overwritten periods when there are some', () => {
    const cov = { full: true, capacity: 112, count: 111, oldest: '2024-03-04T04:00:00Z' };
    const none = C.countriesHtml({ kind: 'card', work_periods: periods, place_coverage: cov }, {});
    assert.match(none, /class="note covnote">Картата пази само последните 112 записа за държави \(най-старият е от 04\.03\.2024 06:00\)/);
    assert.match(none, /Работните периоди преди тази дата не могат да бъдат проверени/);
    const over = [wp('2024-03-02T05:00:00Z', '2024-03-02T15:00:00Z', 'overwritten', 'overwritten'),
      wp('2024-03-01T05:00:00Z', '2024-03-01T15:00:00Z', 'overwritten', 'ok'), ...periods];
    const two = C.countriesHtml({ kind: 'card', work_periods: over, place_coverage: { ...cov, capacity: null } }, {});
    assert.match(two, /последните 111 записа/, 'without a capacity the count is shown');
    assert.match(two, /Работните периоди преди тази дата \(<b>2<\/b>\) не могат/);
    const hint = 'Картата пази ограничен брой записи за държави; по-старите се презаписват от новите. Това не е пропуск на водача.';
    assert.equal(tables(two)[0].rows[0][4], '<span class="muted" title="' + hint + '">записът е презаписан в картата</span>');
  });

  test('a vehicle unit counts sessions and shows the driver with his card', () => {
    const s = wp('2024-03-05T05:00:00Z', null, 'missing', 'nowd', { name: 'Петров Петър', card: { number: 'BG00000065432100', nation: 'BG' }, minutes: null });
    delete s.drive;
    const html = C.countriesHtml({ kind: 'vu', work_periods: [s] }, {});
    assert.match(html, /Пропуснати: 1 от 1 сесии<\/span> · глоба до 100 лв/);
    const [t] = tables(html);
    assert.deepEqual(t.head, ['Водач', 'Начало на периода', 'Край на периода', 'Продълж.', '▶ Държава начало', '■ Държава край']);
    assert.deepEqual(t.rows[0], ['Петров Петър<div class="small muted">BG00000065432100 (BG)</div>', '<span class="nw">05.03.2024 07:00</span>', '—', '',
      '<span class="bad">✖ НЕ Е ВЪВЕДЕНА</span>', '<span class="muted">изваждането на картата не е записано</span>']);
  });
});

describe('rests tab', () => {
  const rests = [
    { start: '2024-03-09T16:00:00Z', end: '2024-03-11T05:00:00Z', kind: 'Седмична почивка — нормална', minutes: 2220, status: 'warn' },
    { start: '2024-03-08T20:00:00Z', end: '2024-03-09T04:00:00Z', kind: 'Недостатъчна дневна почивка', minutes: 480, status: 'bad', rule: 'daily_rest_reduced', ...SI, ...FINE },
    { start: '2024-03-07T18:00:00Z', end: '2024-03-08T05:00:00Z', kind: 'Дневна почивка — нормална', minutes: 660, status: 'ok' },
    { start: '2024-03-03T00:00:00Z', end: '2024-03-04T05:00:00Z', kind: 'Почивка в началото на данните', minutes: 1740, status: 'info' },
  ];
  const v = (over = {}) => ({ kind: 'card', rest_report: { summary: { daily: 2, weekly: 2, warn: 1, bad: 1, breaks_bad: 0 }, rests, breaks: [], ...over } });

  test('badges, sections and the reduced-and-violations toggle', () => {
    const html = C.restsHtml(v(), { restOnlyBad: false });
    for (const b of ['<span class="badge ">Дневни: 2</span>', '<span class="badge ">Седмични: 2</span>',
      '<span class="badge warn">Намалени/компенсации: 1</span>', '<span class="badge bad">Нарушения при почивките: 1</span>',
      '<span class="badge good">Шофиране над 4:30 без 45 мин: 0</span>']) assert.ok(html.includes(b), b);
    assert.match(html, /Дневни и седмични почивки<\/h3>/);
    assert.match(html, /Прекъсвания при шофиране \(45 мин след 4:30 ч, може 15 \+ 30 мин\)<\/h3><p class="empty">Няма случаи на шофиране над 4:30 ч без нужното прекъсване\.<\/p>/);
    assert.equal(tables(html)[0].rows.length, 4);
    assert.doesNotMatch(html, /за всеки водач поотделно/);
    const only = C.restsHtml(v(), { restOnlyBad: true });
    assert.match(only, /id="restOnlyBad" checked> покажи само намалени и нарушения/);
    assert.deepEqual(tables(only)[0].rows.map((r) => text(r[2])), ['Седмична почивка — нормална', 'Недостатъчна дневна почивка']);
    const calm = C.restsHtml({ kind: 'card', rest_report: { summary: {}, rests: [rests[2]], breaks: [] } }, { restOnlyBad: true });
    assert.match(calm, /<p class="empty">Няма почивки за показване\.<\/p>/);
    assert.match(calm, /badge ">Намалени\/компенсации: 0<.*badge good">Нарушения при почивките: 0</, 'an empty summary counts 0');
  });

  test('a vehicle unit gets the per-driver note and the driver column', () => {
    const html = C.restsHtml({ kind: 'vu', rest_report: { summary: { breaks_bad: 1 }, rests: [{ ...rests[2], driver: 'Иван' }],
      breaks: [{ driver: 'Петър', start: '2024-03-05T06:00:00Z', drive: 290, over: 20 }] } }, {});
    assert.match(html, /за всеки водач поотделно/);
    const [r, b] = tables(html);
    assert.equal(r.head[0], 'Водач');
    assert.equal(r.rows[0][0], 'Иван');
    assert.equal(b.rows[0][0], 'Петър');
    assert.match(html, /badge bad">Шофиране над 4:30 без 45 мин: 1</);
  });
});

describe('violations tab', () => {
  const viol = [
    { time: '2024-03-08T05:00:00Z', category: 'Непрекъснато шофиране', text: 'a', severity: 'bad', ...SI, ...FINE },
    { time: '2024-03-07T05:00:00Z', category: 'Средно работно време', text: 'b', severity: 'warn', eu_label: null, fine_bgn: 500 },
    { time: '2024-03-06T05:00:00Z', category: 'Държава начало/край', text: 'c', severity: 'bad', eu: null, eu_label: null, fine_bgn: 100, fine_eur: 51.13 },
  ];
  const v = (summary) => ({ kind: 'card', time_report: { violations: viol, periods: [{ start: 'x' }], weeks: [{ week: '2024-03-04' }, { week: '2024-02-26' }], summary } });
  const summary = { bad: 2, warn: 1, by_category: { 'Непрекъснато шофиране': 1, 'Държава начало/край': 1 }, by_eu: { MSI: 0, VSI: 0, SI: 1 }, fine_bgn: 200, fine_eur: 102.26, full_weeks: 3, avg_week_working: 2400 };

  test('the warn toggle hides the cases for attention, which the badge still counts', () => {
    const on = C.violationsHtml(v(summary), { violShowWarn: true });
    const off = C.violationsHtml(v(summary), { violShowWarn: false });
    assert.match(on, /id="violShowWarn" checked> покажи и случаите „за внимание“/);
    assert.doesNotMatch(off, /id="violShowWarn" checked/);
    assert.deepEqual(tables(on)[0].rows.map((r) => r[2]), ['a', 'b', 'c'], 'newest first');
    assert.deepEqual(tables(off)[0].rows.map((r) => r[2]), ['a', 'c']);
    for (const html of [on, off]) {
      assert.ok(html.includes('<span class="badge warn">За внимание: 1</span>'));
      assert.ok(html.includes('<span class="badge bad">Нарушения: 2</span>'));
      assert.ok(html.includes('<span class="badge bad">Непрекъснато шофиране: 1</span><span class="badge bad">Държава начало/край: 1</span>'));
      assert.ok(html.includes('<span class="badge ">Средно работно време/седм.: 40:00 (3 пълни седм.)</span>'));
      assert.ok(html.includes(C.fineSummaryHtml(summary)));
    }
    const [, weeks, periods] = tables(on);
    assert.equal(weeks.rows.length, 2);
    assert.equal(periods.rows.length, 1);
    assert.match(on, /Нарушения<\/h3>.*По седмици<\/h3>.*По работни дни<\/h3>/s);
  });

  test('no violations, no full weeks, and the vehicle-unit driver column', () => {
    const empty = C.violationsHtml({ kind: 'card', time_report: {} }, {});
    assert.match(empty, /<p class="empty">Не са открити нарушения на времената за шофиране и работа\.<\/p>/);
    assert.ok(empty.includes('<span class="badge good">Нарушения: 0</span>'));
    assert.ok(empty.includes('<span class="badge ">За внимание: 0</span>'));
    assert.ok(empty.includes('Средно работно време/седм.: — (0 пълни седм.)'));
    const vu = C.violationsHtml({ kind: 'vu', time_report: { violations: [{ ...viol[0], driver: 'Иван' }, { ...viol[2] }], summary: { full_weeks: null } } }, {});
    assert.match(vu, /само времето, през което картата на водача е била в тахографа/);
    const [t] = tables(vu);
    assert.deepEqual(t.rows.map((r) => r[0]), ['Иван', '<span class="muted">—</span>']);
  });

  test('the list sorts by time, class or fine and keeps one class', () => {
    const MSI = { eu: 'MSI', eu_label: 'MSI', severity: 'bad' };
    const rows = [
      { time: '2024-03-09T05:00:00Z', text: 'si', ...SI, severity: 'bad', fine_bgn: 100 },
      { time: '2024-03-08T05:00:00Z', text: 'msi', ...MSI, fine_bgn: 300 },
      { time: '2024-03-07T05:00:00Z', text: 'mi', severity: 'bad', eu: null, eu_label: 'леко', fine_bgn: 400 },
      { time: '2024-03-06T05:00:00Z', text: 'warn', severity: 'warn', eu_label: null, fine_bgn: 900 },
      { time: '2024-03-05T05:00:00Z', text: 'msi2', ...MSI, fine_bgn: 300 },
    ];
    const cases = [
      // sort, class, descriptions shown
      ['time', '', ['si', 'msi', 'mi', 'warn', 'msi2']],
      ['class', '', ['msi', 'msi2', 'si', 'mi', 'warn']],
      ['fine', '', ['mi', 'msi', 'msi2', 'si', 'warn']],
      ['time', 'MSI', ['msi', 'msi2']],
      ['fine', 'MI', ['mi']],
      ['time', 'warn', ['warn']],
      ['nonsense', 'nonsense', ['si', 'msi', 'mi', 'warn', 'msi2']],
    ];
    for (const [violSort, violClass, want] of cases) {
      const html = C.violationsHtml({ kind: 'card', time_report: { violations: rows } }, { violSort, violClass, violShowWarn: true });
      const t = tables(html)[0];
      assert.deepEqual(t ? t.rows.map((r) => r[2]) : [], want, violSort + ' / ' + violClass);
    }
    const none = C.violationsHtml({ kind: 'card', time_report: { violations: rows } }, { violClass: 'VSI' });
    assert.match(none, /Няма нарушения от този клас\./);
  });

  test('findings hidden by the period are counted where they would be', () => {
    const s = { kind: 'card', time_report: { violations: viol }, rest_report: { rests: [
      { end: '2024-03-01T05:00:00Z', status: 'bad', minutes: 500 }, { end: '2024-03-09T05:00:00Z', status: 'bad', minutes: 500 }] } };
    const cases = [
      // from, hidden violations (bad ones), hidden rest violations
      ['', 0, 0],
      ['2024-03-07T00:00:00Z', 1, 1],
      ['2024-03-09T00:00:00Z', 2, 1],
      ['2024-03-10T00:00:00Z', 2, 2],
    ];
    const outside = (html) => (/още (\d+) нарушения извън периода — <button[^>]*data-showall>покажи всички</.exec(html) || [0, 0])[1];
    for (const [from, viols, rests] of cases) {
      const v = R.view(s, from);
      assert.equal(Number(outside(C.violationsHtml(v, {}))), viols, 'violations from ' + from);
      assert.equal(Number(outside(C.restsHtml(v, {}))), rests, 'rests from ' + from);
    }
  });
});
