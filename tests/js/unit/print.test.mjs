// The printouts and downloads as text: CSV quoting and names, the company
// record, the driver protocol's choices and contents, the print ranges and the
// A4 and strip builders.
import { describe, test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { F, load } from './load.mjs';
import standIn from './compliance-standin.cjs';

const X = load('exports');
const C = load('company');
const P = load('protocol');
const PR = load('print');

beforeEach(() => {
  F.setZone('Europe/Sofia');
  delete globalThis.KVCompliance;
});

function seg(start, end, type, extra) {
  return Object.assign({ start, end, minutes: end - start, type, slot: 'driver', card: true, team: false }, extra);
}

describe('CSV', () => {
  test('every field is quoted; quotes double; separators, line breaks and Cyrillic stay inside', () => {
    const cases = [
      ['', '""'],
      ['обикновен текст', '"обикновен текст"'],
      ['a;b', '"a;b"'],
      ['кажи "да"', '"кажи ""да"""'],
      ['ред 1\r\nред 2', '"ред 1\r\nред 2"'],
      ['"', '""""'],
      [null, '""'],
      [42, '"42"'],
    ];
    for (const [input, want] of cases) assert.equal(X.csvField(input), want, JSON.stringify(input));
  });

  test('the file: byte-order mark, ";" between fields, CR LF between rows, every field translated', () => {
    const text = X.csvText([['Дата', 'x;y'], ['да', 'не']], (t) => ({ Дата: 'Date', да: 'yes', не: 'no' }[t] || t));
    assert.equal(text, '\uFEFF"Date";"x;y"\r\n"yes";"no"');
    assert.deepEqual([...Buffer.from(text, 'utf8').subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  });

  test('activity rows: slots, manual entries of a card, team flags, the zone in the header', () => {
    const v = {
      kind: 'card',
      days: [
        { date: '2024-01-17', segments: [seg(0, 60, 'rest', { card: false, team: true })] },
        { date: '2024-01-16', segments: [seg(420, 750, 'drive'), seg(750, 780, 'work', { team: true })] },
      ],
    };
    const rows = X.activityRows(v, 'UTC');
    assert.deepEqual(rows[0].slice(2, 4), ['От (UTC)', 'До (UTC)']);
    assert.deepEqual(rows.slice(1), [
      ['16.01.2024', 'шофьор', '07:00', '12:30', '330', '5:30', 'Шофиране', 'да', 'не', 'не'],
      ['16.01.2024', 'шофьор', '12:30', '13:00', '30', '0:30', 'Работа', 'да', 'да', 'не'],
      ['17.01.2024', 'шофьор', '00:00', '01:00', '60', '1:00', 'Почивка', 'не', 'не', 'да'],
    ]);
    // In a unit file the same flags are no manual entry; the co-driver slot is named.
    const vu = { kind: 'vu', days: [{ date: '2024-01-16', segments: [seg(0, 60, 'rest', { card: false, team: true, slot: 'codriver' })] }] };
    assert.deepEqual(X.activityRows(vu, 'UTC')[1].slice(1, 2).concat(X.activityRows(vu, 'UTC')[1].slice(9)), ['помощник', 'не']);
  });

  test('file names: the last extension goes, the suffix follows the language', () => {
    const cases = [
      ['C_20240118.ddd', 'bg', 'C_20240118_дейности.csv', 'C_20240118.json'],
      ['card.v2.DDD', 'en', 'card.v2_activities.csv', 'card.v2.json'],
      ['noext', 'bg', 'noext_дейности.csv', 'noext.json'],
      ['.hidden', undefined, '.hidden_дейности.csv', '.hidden.json'],
      ['Обединени (3 файла)', 'en', 'Обединени (3 файла)_activities.csv', 'Обединени (3 файла).json'],
    ];
    for (const [name, lang, csv, json] of cases) {
      assert.equal(X.activityCsvName(name, lang), csv);
      assert.equal(X.jsonName(name), json);
    }
  });
});

describe('company record', () => {
  test('texts are trimmed, unknown keys dropped, only image data addresses kept as logo', () => {
    const png = 'data:image/png;base64,iVBORw0KGgo=';
    assert.deepEqual(C.parse(JSON.stringify({ Name: '  ТРАНС ООД ', Eik: 123, Role: '\tшеф\n', x: 'y', Logo: png })),
      { Name: 'ТРАНС ООД', Eik: '', Addr: '', Person: '', Role: 'шеф', Logo: png });
    for (const logo of ['data:text/html;base64,PHNjcmlwdD4=', 'javascript:alert(1)', 'https://example.com/a.png', 42]) {
      assert.equal(C.parse(JSON.stringify({ Name: 'A', Logo: logo })).Logo, undefined, String(logo));
    }
    assert.equal(C.parse(JSON.stringify({ Logo: 'data:image/svg+xml;base64,PHN2Zy8+' })).Logo, 'data:image/svg+xml;base64,PHN2Zy8+');
  });

  test('an unreadable record counts as empty', () => {
    const empty = { Name: '', Eik: '', Addr: '', Person: '', Role: '' };
    for (const text of ['{broken', 'null', '[1,2]', '"text"', '', null, undefined]) assert.deepEqual(C.parse(text), empty, String(text));
  });

  test('a logo of 300 KB exactly is accepted, one byte more refused; only PNG, JPG and SVG', () => {
    assert.equal(C.logoProblem({ size: 307200, type: 'image/png' }), '');
    assert.equal(C.logoProblem({ size: 307201, type: 'image/png' }), 'Логото е твърде голямо (макс. 300 KB).');
    assert.equal(C.logoProblem({ size: 10, type: 'image/jpeg' }), '');
    assert.equal(C.logoProblem({ size: 10, type: 'image/svg+xml' }), '');
    assert.notEqual(C.logoProblem({ size: 10, type: 'text/html' }), '');
    assert.notEqual(C.logoProblem({ size: 10, type: 'image/gif' }), '');
  });

  test('the A4 header only with a name or a logo; the protocol block always, with a blank line for no name', () => {
    assert.equal(C.reportHeaderHtml({ Eik: '1', Addr: 'x' }), '');
    assert.match(C.reportHeaderHtml({ Name: 'A & B', Eik: '7' }), /<b>A &amp; B<\/b> · ЕИК 7/);
    assert.match(C.protocolBlockHtml({}), /<b>________________________<\/b> \(фирма\)/);
  });
});

// A unit with two drivers, each with one case, and one stretch of driving without a card.
function vuView() {
  const v = (time, card, rule, extra) => Object.assign({
    time, end: time, category: 'Категория', text: 'Текст', norm: 270, actual: 330, over: 60, severity: 'bad', rule,
    eu: 'SI', eu_label: 'Сериозно (SI)', fine_bgn: 300, fine_eur: 153.39, fine_ref: 'ЗАвП чл. 93б, ал. 4',
    driver_card: card, driver: card ? 'Водач ' + card : undefined,
  }, extra);
  return {
    kind: 'vu', overview: { registration: 'CA1234AB' }, days: [{ date: '2024-03-04' }, { date: '2024-03-06' }],
    drivers: [{ driver: 'ИВАН ПЕТРОВ', driver_card: 'BG01' }, { driver: '', driver_card: 'BG02' }],
    time_report: {
      violations: [
        v('2024-03-05T10:00:00Z', 'BG01', 'continuous_drive'),
        v('2024-03-04T10:00:00Z', 'BG01', 'continuous_drive', { severity: 'warn' }),
        v('2024-03-05T09:00:00Z', 'BG02', 'continuous_drive'),
        v('2024-03-04T21:30:00Z', null, 'drive_without_card', { eu: 'VSI', fine_bgn: 500, fine_ref: 'ЗАвП чл. 93в, ал. 2' }),
      ],
    },
  };
}

describe('driver protocol', () => {
  test('choices: one driver for a card; per driver plus driving without a card for a unit', () => {
    assert.deepEqual(P.drivers({ kind: 'card', identity: { name: 'ИВАН', card_number: 'BG9' } }), [{ key: 'BG9', name: 'ИВАН', card: 'BG9' }]);
    assert.deepEqual(P.drivers({ kind: 'card', identity: {} }), [{ key: 'card', name: 'Водач', card: '' }]);
    assert.deepEqual(P.drivers(vuView()), [
      { key: 'BG01', name: 'ИВАН ПЕТРОВ', card: 'BG01' },
      { key: 'BG02', name: '—', card: 'BG02' },
      { key: '__nocard', name: 'Без карта в тахографа (шофиране без карта)', card: '' },
    ]);
    const noStretch = vuView();
    noStretch.time_report.violations.pop();
    assert.equal(P.drivers(noStretch).length, 2);
  });

  test('violations of a choice: by driver, severity and local date, sorted by time', () => {
    const v = vuView();
    const [first, , nocard] = P.drivers(v);
    assert.deepEqual(P.pick(v, first, {}).map((x) => x.time), ['2024-03-05T10:00:00Z']);
    assert.deepEqual(P.pick(v, first, { warn: true }).map((x) => x.time), ['2024-03-04T10:00:00Z', '2024-03-05T10:00:00Z']);
    assert.deepEqual(P.pick(v, nocard, {}).map((x) => x.rule), ['drive_without_card']);
    // 21:30 UTC on 4 March is still 4 March (23:30) in Bulgaria; the bounds are inclusive.
    assert.equal(P.pick(v, nocard, { from: '2024-03-05' }).length, 0);
    assert.equal(P.pick(v, nocard, { from: '2024-03-04', to: '2024-03-04' }).length, 1);
    assert.deepEqual(P.pick(v, first, { warn: true, to: '2024-03-04' }).map((x) => x.time), ['2024-03-04T10:00:00Z']);
    F.setZone('UTC');
    assert.equal(P.pick(v, first, { from: '2024-03-05', to: '2024-03-05' }).length, 1);
  });

  test('info line', () => {
    const v = vuView();
    const [first] = P.drivers(v);
    assert.equal(P.infoHtml(P.pick(v, first, { warn: true })), 'Нарушения: <b>1</b>, за внимание: 1 · ориентировъчни глоби: <b>300 лв</b>');
    assert.equal(P.infoHtml([]), 'Няма нарушения за този водач и период.');
  });

  const base = (v, choice, extra) => Object.assign({
    v, choice, from: '2024-03-04', to: '', warn: false, fines: true, explain: true, number: '', company: {},
    today: '30.12.2026', fileName: 'V.ddd', keysLoaded: false,
  }, extra);

  test('the no-card protocol leaves the driver out of the opening and the signature', () => {
    const v = vuView();
    const html = P.protocolHtml(base(v, P.drivers(v)[2]));
    assert.match(html, /бяха установени следните случаи на управление на МПС без поставена карта/);
    assert.match(html, /рег\. № CA1234AB за периода от <b>04\.03\.2024<\/b> до <b>—<\/b>/);
    assert.doesNotMatch(html, /данни от карта на водача/);
    assert.doesNotMatch(html, /Водач: /);
    assert.match(html, /ПРОТОКОЛ № ______ \/ 30\.12\.2026/);
    // Without a stored company: the blank line and the default role.
    assert.match(html, /\(фирма\)/);
    assert.match(html, /Отговорно лице: <div>Подпис: ……………………<\/div>/);
    assert.match(html, / \(цифровите подписи не са проверени\)\./);
    assert.match(html, /Общо нарушения: 1 · възможни глоби за водача по ЗАвП: 500 лв \(≈ 255,65 €\)/);
  });

  test('a driver\'s protocol: warn cases marked, fines and explanations optional', () => {
    const v = vuView();
    const html = P.protocolHtml(base(v, P.drivers(v)[0], { warn: true, number: ' 5/24 ', company: { Name: 'ФИРМА', Role: 'Управител', Person: 'Мария' } }));
    assert.match(html, /ПРОТОКОЛ № 5\/24 \//);
    assert.match(html, /данни от карта на водача № BG01/);
    assert.match(html, /Водач: ИВАН ПЕТРОВ/);
    assert.match(html, /Управител: Мария/);
    assert.equal((html.match(/<i>за внимание<\/i>/g) || []).length, 1);
    assert.match(html, /Общо нарушения: 1 · за внимание: 1 · възможни глоби/);
    assert.equal((html.match(/class="pline"/g) || []).length, 5);
    // The warn case never shows a fine, even though it carries one.
    assert.equal((html.match(/<b>300 лв<\/b>/g) || []).length, 1);

    const plain = P.protocolHtml(base(v, P.drivers(v)[0], { fines: false, explain: false }));
    assert.doesNotMatch(plain, /Възможна глоба|възможни глоби|Обяснения на водача/);
  });

  test('only warn cases, with warn cases excluded: the sentence that nothing was found', () => {
    const v = vuView();
    v.time_report.violations = v.time_report.violations.filter((x) => x.severity === 'warn');
    const html = P.protocolHtml(base(v, P.drivers(v)[0]));
    assert.match(html, /<b>За посочения период не са установени нарушения\.<\/b>/);
    assert.doesNotMatch(html, /<table/);
  });
});

describe('print ranges', () => {
  const dates = Array.from({ length: 30 }, (_, i) => '2024-03-' + String(i + 1).padStart(2, '0'));
  test('quick ranges and the preselected one', () => {
    assert.deepEqual(PR.quickRange(dates, 'last'), { from: '2024-03-30', to: '2024-03-30' });
    assert.deepEqual(PR.quickRange(dates, '7'), { from: '2024-03-24', to: '2024-03-30' });
    assert.deepEqual(PR.quickRange(dates, '28'), { from: '2024-03-03', to: '2024-03-30' });
    assert.deepEqual(PR.quickRange(dates.slice(0, 5), '28'), { from: '2024-03-01', to: '2024-03-05' });
    assert.deepEqual(PR.quickRange([], '7'), { from: '', to: '' });
    assert.equal(PR.defaultQuick(dates), '7');
    assert.equal(PR.defaultQuick(dates.slice(0, 7)), 'all');
  });

  test('a reversed range is swapped; records fall in by their local date', () => {
    assert.deepEqual(PR.ordered('2024-03-09', '2024-03-02'), { from: '2024-03-02', to: '2024-03-09' });
    assert.equal(PR.dateOf('2024-03-02'), '2024-03-02');
    assert.equal(PR.dateOf('2024-03-01T22:30:00Z'), '2024-03-02', 'after local midnight in winter');
    F.setZone('UTC');
    assert.equal(PR.dateOf('2024-03-01T22:30:00Z'), '2024-03-01');
  });

  test('the strip page is 57 mm wide and as tall as its tallest day', () => {
    assert.equal(PR.stripPageCss(101.2), '@page { size: 57mm 113mm; margin: 4.5mm; }');
    assert.equal(PR.stripPageCss(0), '@page { size: 57mm 20mm; margin: 4.5mm; }');
  });
});

describe('A4 report and strip', () => {
  const card = () => ({
    kind: 'card', generation: 'Gen1', keys_loaded: true,
    identity: { name: 'ИВАН', card_number: 'BG9', card_nation: 'BG' },
    days: [
      { date: '2024-01-16', totals: { drive: 330, work: 0, avail: 0, rest: 1110 }, distance: 420, segments: [seg(0, 420, 'rest'), seg(420, 750, 'drive'), seg(750, 1440, 'rest', { card: false, team: true })] },
      { date: '2024-01-17', totals: { drive: 0, work: 0, avail: 0, rest: 1440 }, segments: [seg(0, 1440, 'rest')] },
    ],
    rest_report: { rests: [{ start: '2024-01-16T12:30:00Z', end: '2024-01-17T05:00:00Z', status: 'bad' }], breaks: [] },
    time_report: {
      violations: [
        { time: '2024-01-16T09:45:00Z', severity: 'bad', category: 'Непрекъснато шофиране', eu: 'SI', fine_bgn: 300 },
        { time: '2024-01-16T05:00:00Z', severity: 'warn', category: 'Дневно шофиране', eu: 'VSI', fine_bgn: 500 },
        { time: '2024-01-10T05:00:00Z', severity: 'bad', category: 'Стар', fine_bgn: 100 },
      ],
      weeks: [{ week: '2024-01-08', week_end: '2024-01-14' }, { week: '2024-01-15', week_end: '2024-01-21' }, { week: '2024-01-22', week_end: '2024-01-28' }],
      periods: [],
    },
  });
  const all = new Set(PR.SECTIONS.map((s) => s[0]));
  const opts = (extra) => Object.assign({ from: '2024-01-16', to: '2024-01-17', sections: all, company: {}, now: '2024-02-01T10:00:00Z', fileName: 'C.ddd' }, extra);

  test('the compliance sections use the shared columns, over the range, both severities', () => {
    globalThis.KVCompliance = standIn;
    const html = PR.a4Html(card(), opts());
    assert.match(html, /Нарушения на времето за шофиране и работа: 1 · ориентировъчни глоби за водача: 300 лв \(≈ 153,39 €\) · MSI 0 \/ VSI 0 \/ SI 1/);
    assert.equal((html.match(/data-viol=/g) || []).length, 2, 'the old case stays out; the warn case is listed');
    assert.match(html, /Съпоставка на почивките с нормите — нарушения: 1, намалени: 0/);
    assert.deepEqual(html.match(/data-week="[^"]*"/g), ['data-week="2024-01-15"'], 'the week around the range, not its neighbours');
    assert.doesNotMatch(html, /Калибрирания/, 'no technical section for a card');
    assert.doesNotMatch(html, /pcompany/, 'no company header without a name or logo');
    assert.match(html, /Отпечатано: 01\.02\.2024 12:00/);
    assert.doesNotMatch(html, /Цифровите подписи не са проверени/);
  });

  test('without the compliance views those sections are left out, and unticked sections too', () => {
    const html = PR.a4Html(card(), opts({ sections: new Set(['ident', 'rests', 'violations']) }));
    assert.doesNotMatch(html, /Съпоставка|Нарушения на времето|Дейности по дни|Място за подпис|Водач \(име и подпис\)/);
    assert.match(html, /Идентификация/);
  });

  test('the segment table marks manual entries; a UTC printout says so', () => {
    F.setZone('UTC');
    const html = PR.a4Html(card(), opts({ sections: new Set(['segments']) }));
    assert.match(html, /не \(ръчно въведено\)/);
    assert.match(html, /Часовете са в UTC/);
    assert.match(html, /тук часовете са в UTC\./);
  });

  test('the strip: one page per day, manual and no-card marks, or the empty message', () => {
    const html = PR.stripHtml(card(), opts({ from: '2024-01-17', to: '2024-01-16' }));
    assert.equal((html.match(/class="strip-day"/g) || []).length, 2);
    assert.match(html, /24ч КАРТА — ДЕЙНОСТИ/);
    assert.match(html, /⌂ 12:30<\/span><span>11:30 ✎</);
    assert.match(html, /⊙ 07:00<\/span><span> 5:30</);
    assert.match(PR.stripHtml(card(), opts({ from: '2025-01-01', to: '2025-01-02' })), /Няма данни за избрания период\./);
  });
});
