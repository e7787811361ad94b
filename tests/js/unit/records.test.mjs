import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { F, load } from './load.mjs';

const RV = load('records');

/** The rows of each table in an HTML text, as lists of cell texts (tags dropped). */
function tables(html) {
  const out = [];
  for (const t of html.match(/<tbody>.*?<\/tbody>/gs) || []) {
    out.push((t.match(/<tr>.*?<\/tr>/gs) || []).map((r) =>
      (r.match(/<td[^>]*>.*?<\/td>/gs) || []).map((c) => c.replace(/<br>/g, '\n').replace(/<[^>]+>/g, '').replace(/\u00a0/g, ' '))));
  }
  return out;
}
const headers = (html) => (html.match(/<thead>.*?<\/thead>/s) || [''])[0].match(/<th[^>]*>.*?<\/th>/gs).map((h) => h.replace(/<[^>]+>/g, ''));
const card = (number, nation = 'BG') => ({ number, nation, type: 'Карта на водача', generation: 2 });

beforeEach(() => F.setZone('Europe/Sofia'));

describe('codes, distances and speeds', () => {
  test('event codes are upper-case hexadecimal with at least two digits', () => {
    const cases = [[5, '0x05'], [255, '0xFF'], [0x91, '0x91'], [0, '0x00'], [4096, '0x1000'], [null, ''], [undefined, ''],
      [-1, ''], [2.5, ''], ['abc', ''], ['11', '0x0B']];
    for (const [code, text] of cases) assert.equal(RV.codeHex(code), text, String(code));
  });

  test('the distance sum skips unknown distances and is null when none is known', () => {
    assert.equal(RV.distanceSum([{ distance: 250 }, { distance: null }, { distance: 1000 }, {}]), 1250);
    assert.equal(RV.distanceSum([{ distance: null }, {}]), null);
    assert.equal(RV.distanceSum([{ distance: 0 }]), 0);
    assert.equal(RV.distanceSum('no list'), null);
  });

  test('a block shows its largest speed and its mean rounded to a whole number', () => {
    const sixty = Array.from({ length: 60 }, (_, i) => 70 + (i % 20));
    assert.deepEqual(RV.speedStats(sixty), { max: 89, mean: 80 }, '70..89 three times: mean 79.5 rounds up');
    assert.deepEqual(RV.speedStats([1, 2]), { max: 2, mean: 2 });
    assert.deepEqual(RV.speedStats([10, 'x', null, 20]), { max: 20, mean: 15 }, 'values that are no numbers are left out');
    assert.deepEqual(RV.speedStats([]), { max: null, mean: null });
  });

  test('pages of a list are clamped to the list', () => {
    const rows = Array.from({ length: 450 }, (_, i) => i);
    const cases = [[0, 0, 200, 0], [1, 1, 200, 200], [2, 2, 50, 400], [9, 2, 50, 400], [-3, 0, 200, 0], ['x', 0, 200, 0]];
    for (const [asked, page, n, first] of cases) {
      const pg = RV.pageOf(rows, asked);
      assert.deepEqual([pg.page, pg.rows.length, pg.first, pg.pages, pg.total], [page, n, first, 3, 450], String(asked));
      assert.equal(pg.rows[0], first);
    }
    assert.equal(RV.pageOf(rows.slice(0, 400), 1).rows.length, 200, 'a full last page');
    assert.equal(RV.pageOf(rows.slice(0, 400), 1).pages, 2);
    assert.deepEqual(RV.pageOf([], 0), { rows: [], page: 0, pages: 1, first: 0, total: 0 });
  });
});

describe('speed chart data', () => {
  const block = (begin, speeds) => ({ begin, speeds });

  test('buckets keep the least, the largest and the mean speed of their seconds', () => {
    const a = Array(60).fill(50);
    a[17] = 120;
    const b = Array(60).fill(30);
    const red = RV.speedBuckets([block('2024-03-01T10:00:00Z', a), block('2024-03-01T10:01:00Z', b)], 2);
    assert.equal(red.t0, Date.parse('2024-03-01T10:00:00Z'));
    assert.equal(red.t1, Date.parse('2024-03-01T10:02:00Z'));
    assert.equal(red.buckets.length, 2);
    assert.deepEqual(red.buckets[0], { min: 50, max: 120, mean: (59 * 50 + 120) / 60 }, 'a one-second peak survives');
    assert.deepEqual(red.buckets[1], { min: 30, max: 30, mean: 30 });
  });

  test('time without blocks stays empty, and the block order does not matter', () => {
    const late = block('2024-03-01T12:00:00Z', Array(60).fill(80));
    const early = block('2024-03-01T10:00:00Z', Array(60).fill(40));
    const red = RV.speedBuckets([late, early], 121);
    assert.equal(red.buckets[0].max, 40);
    assert.equal(red.buckets[120].max, 80);
    assert.equal(red.buckets.slice(1, 120).filter(Boolean).length, 0, 'the two hours between are a gap');
  });

  test('blocks without a time or without speeds are left out; nothing gives no buckets', () => {
    const red = RV.speedBuckets([block('not a time', [10]), block('2024-03-01T10:00:00Z', []), block('2024-03-01T10:05:00Z', [7, 9])], 4);
    assert.equal(red.t0, Date.parse('2024-03-01T10:05:00Z'));
    assert.deepEqual(red.buckets.filter(Boolean).map((b) => b.max), [7, 9]);
    assert.deepEqual(RV.speedBuckets([], 10).buckets, []);
  });

  test('a month of second-by-second speed reduces to the asked number of buckets', () => {
    const blocks = [];
    for (let d = 0; d < 30; d++) {
      for (let m = 0; m < 480; m++) blocks.push(block(new Date(Date.UTC(2024, 3, 1 + d, 6, m)).toISOString(), Array(60).fill(60 + (m % 30))));
    }
    const red = RV.speedBuckets(blocks, 479);
    assert.equal(red.buckets.length, 479);
    assert.equal(Math.max(...red.buckets.filter(Boolean).map((b) => b.max)), 89);
    assert.ok(red.buckets.some((b) => b === null), 'the nights are gaps');
  });

  test('time ticks fall on whole local steps inside the range', () => {
    const t0 = Date.parse('2024-01-10T08:03:00Z');
    const t1 = Date.parse('2024-01-10T09:58:00Z');
    const { step, ticks } = RV.timeTicks(t0, t1, 8);
    assert.equal(step, 15 * 60000);
    assert.ok(ticks.length <= 8 && ticks.length >= 2);
    assert.ok(ticks.every((t) => t >= t0 && t <= t1));
    assert.ok(ticks.every((t) => F.wall(t).min % 15 === 0), 'quarter hours of Bulgarian time');
  });

  test('the speed limit is the authorised speed of the latest calibration', () => {
    const v = { technical: { calibrations: [{ speed: 90, new_time: '2023-01-01T00:00:00Z' }, { speed: 85, new_time: '2024-01-01T00:00:00Z' }, { speed: 0, new_time: '2025-01-01T00:00:00Z' }] } };
    assert.equal(RV.speedLimit(v), 85);
    assert.equal(RV.speedLimit({}), null);
  });
});

describe('record tables', () => {
  const vu = {
    kind: 'vu',
    card_iw: [
      { name: 'Иван <Иванов>', card: card('BG00000012345600'), slot: 'Шофьор', inserted: '2024-03-04T06:00:00Z', odometer_in: 412300, manual_input: true },
      { name: 'Петър', card: card('BG00000065432100'), slot: 'Помощник', inserted: '2024-03-03T06:00:00Z', withdrawn: '2024-03-03T18:30:00Z',
        odometer_in: 411000, odometer_out: 411560, previous_vehicle: 'CA1234AB (BG)', manual_input: false },
    ],
    places: [
      { time: '2024-03-04T06:00:00Z', entry: 'Начало', is_begin: true, country: 'E', region: 'AN', odometer: 412300, card: card('BG00000012345600'), gps: { lat: 42.6977, lon: 23.3219 } },
      { time: '2024-03-04T18:00:00Z', entry: 'Край', is_begin: false, country: 'BG', region: null, odometer: 412860, card: null, gps: null },
    ],
    events: [{ code: 5, name: 'Поставяне на карта по време на управление', purpose: 'Едно от 10-те', begin: '2024-03-06T06:35:00Z',
      end: '2024-03-06T06:36:00Z', similar: 1, cards: [card('BG00000065432100'), card('BG00000012345600', '—')] }],
    faults: [{ code: 255, name: 'Неизвестно', begin: '2024-03-06T06:35:00Z', end: null, cards: [] }],
    overview: {
      controls: [{ time: '2024-03-05T10:00:00Z', type: 'изтегляне', card: card('BG0000000K000101'), period_begin: '2024-02-01T00:00:00Z', period_end: '2024-03-05T10:00:00Z' }],
      company_locks: [
        { lock_in: '2023-06-01T09:00:00Z', company: 'Транс ЕООД', address: 'София', card: card('BG00000099999900') },
        { lock_in: '2022-01-01T09:00:00Z', lock_out: '2023-05-01T09:00:00Z', company: 'Стара ООД', address: 'Русе', card: null },
      ],
    },
    overspeed: [{ begin: '2024-03-12T13:20:00Z', end: '2024-03-12T13:22:00Z', max_speed: 97, avg_speed: 93, purpose: 'x', similar: 1, cards: [card('BG1')] }],
    overspeed_control: { last_overspeed_control_time: '2024-03-01T08:00:00Z', first_overspeed_since: '2024-03-12T13:20:00Z', number_of_overspeed_since: 0 },
    time_adjustments: [{ old: '2024-03-10T10:00:00Z', new: '2024-03-10T10:02:00Z', workshop: 'Тахо Сервиз', card: card('BG2') }],
    technical: {
      identification: { manufacturer: 'Demo', address: '', part_number: 'DT-1', serial_number: 4711, software_installed: '2023-05-20T22:30:00Z' },
      sensor: null,
      calibrations: [{ purpose: 'Инсталиране', workshop: 'Тахо', address: 'Пловдив', card: card('BG3'), registration: 'CA1234AB (BG)', vin: 'WDB1',
        w: 8000, k: 8000, l: 3200, tyre: '315/70R22.5', speed: 90, old_odometer: 400000, new_odometer: null,
        old_time: '2023-06-01T08:00:00Z', new_time: '2023-06-01T08:00:00Z', next_calibration: '2025-06-01T00:00:00Z' }],
    },
    detailed_speed: [
      { begin: '2024-03-15T16:30:00Z', speeds: Array.from({ length: 60 }, (_, i) => 70 + (i % 20)) },
      { begin: '2024-03-15T16:31:00Z', speeds: [0, 5, 10] },
    ],
  };

  test('card insertions: durations, odometers, manual entry and escaped names', () => {
    const html = RV.cards(vu);
    assert.deepEqual(headers(html), ['Водач', 'Карта', 'Слот', 'Поставена', 'Извадена', 'Времетраене', 'Одом. при поставяне',
      'Одом. при изваждане', 'Предишно ПС', 'Ръчно въвеждане']);
    const [rows] = tables(html);
    assert.ok(html.includes('Иван &lt;Иванов&gt;'));
    assert.deepEqual(rows[0].slice(4, 6), ['', ''], 'no withdrawal: no duration');
    assert.equal(rows[0][9], 'да');
    assert.deepEqual(rows[1].slice(1, 10), ['BG00000065432100 (BG)', 'Помощник', '03.03.2024 08:00', '03.03.2024 20:30', '12:30',
      '411 000 км', '411 560 км', 'CA1234AB (BG)', '']);
  });

  test('places: begin and end marks, regions, the card column only for a unit', () => {
    const [rows] = tables(RV.places(vu));
    assert.deepEqual(rows[0].slice(0, 5), ['04.03.2024 08:00', '▶ Начало', 'E / регион AN', '412 300 км', 'BG00000012345600 (BG)']);
    assert.equal(rows[0][5], '42.69770, 23.32190');
    assert.deepEqual(rows[1], ['04.03.2024 20:00', '■ Край', 'BG', '412 860 км', '', '']);
    const cardHtml = RV.places({ kind: 'card', places: vu.places });
    assert.deepEqual(headers(cardHtml), ['Време', 'Тип', 'Държава', 'Одометър', 'GPS']);
  });

  test('events and faults: names with their codes, the unit columns and the cards one per line', () => {
    const html = RV.events(vu);
    assert.deepEqual(headers(html), ['Начало', 'Край', 'Продълж.', 'Вид', 'Причина за запис', 'Подобни', 'Карти']);
    const [[row]] = tables(html);
    assert.equal(row[3], 'Поставяне на карта по време на управление (0x05)');
    assert.equal(row[2], '0:01');
    assert.equal(row[6], 'BG00000065432100 (BG)\nBG00000012345600', 'a card without a nation shows its number alone');
    const [[fault]] = tables(RV.faults(vu));
    assert.equal(fault[3], 'Неизвестно (0xFF)');
    assert.equal(fault[1], '');
    assert.equal(fault[2], '', 'no end: no duration');
    const cardEvents = RV.events({ kind: 'card', events: [{ code: 11, name: 'X', begin: '2024-03-06T06:35:00Z', vehicle: 'CA1 (BG)' }] });
    assert.deepEqual(headers(cardEvents), ['Начало', 'Край', 'Продълж.', 'Вид', 'Превозно средство']);
    assert.equal(tables(cardEvents)[0][0][4], 'CA1 (BG)');
  });

  test('controls: the downloaded period and, for a unit, the company locks with an active one in bold', () => {
    const html = RV.controls(vu);
    const [controls, locks] = tables(html);
    assert.deepEqual(controls[0], ['05.03.2024 12:00', 'изтегляне', 'BG0000000K000101 (BG)', '01.02.2024 02:00 – 05.03.2024 12:00']);
    assert.ok(html.includes('<h3 class="rhead">Фирмени заключвания</h3>'));
    assert.ok(html.includes('<b>активно</b>'));
    assert.deepEqual(locks[0], ['01.06.2023 12:00', 'активно', 'Транс ЕООД', 'София', 'BG00000099999900 (BG)']);
    assert.equal(locks[1][1], '01.05.2023 12:00');
    const cardHtml = RV.controls({ kind: 'card', controls: [{ time: '2024-03-05T10:00:00Z', type: 't', vehicle: 'PB1 (BG)' }] });
    assert.ok(!cardHtml.includes('Фирмени заключвания'));
    assert.deepEqual(tables(cardHtml)[0][0], ['05.03.2024 12:00', 't', '', 'PB1 (BG)', ''], 'no begin: no period');
  });

  test('over-speeding: the control line, the events and the clock adjustments', () => {
    const html = RV.overspeed(vu);
    assert.ok(html.includes('Последен контрол на превишаването: <b>01.03.2024 10:00</b> · Първо превишаване след него: <b>12.03.2024 15:20</b> · Брой: <b>0</b>'));
    const [events, adjustments] = tables(html);
    assert.deepEqual(events[0], ['12.03.2024 15:20', '12.03.2024 15:22', '0:02', '97', '93', 'x', '1', 'BG1 (BG)']);
    assert.deepEqual(adjustments[0], ['10.03.2024 12:00', '10.03.2024 12:02', 'Тахо Сервиз', 'BG2 (BG)']);
    assert.ok(!RV.overspeed({ kind: 'vu' }).includes('Последен контрол'), 'no control data: no line');
  });

  test('technical data: empty pairs left out, dates only where the sheet asks, calibrations', () => {
    const html = RV.technical(vu);
    assert.ok(html.includes('<dt>Производител</dt><dd>Demo</dd>'));
    assert.ok(!html.includes('<dt>Адрес</dt>'), 'an empty address is left out');
    assert.ok(html.includes('<dt>Инсталиран софтуер</dt><dd>21.05.2023</dd>'), 'local date of 22:30 UTC, date only');
    assert.match(html, /Датчик за движение<\/h3><p class="empty">Няма записи.<\/p>/);
    const [[row]] = tables(html);
    assert.deepEqual(row, ['Инсталиране', 'Тахо\nПловдив', 'BG3 (BG)', 'CA1234AB (BG)\nWDB1', '8000 / 8000 / 3200', '315/70R22.5', '90',
      '400 000 км → ', '01.06.2023 11:00 → 01.06.2023 11:00', '01.06.2025']);
  });

  test('detailed speed: the note, the blocks newest first and the chart', () => {
    const html = RV.speed(vu);
    assert.ok(html.includes('Подробна скорост (км/ч, по секунди), последните 2 минути с движение.'));
    const [rows] = tables(html);
    assert.deepEqual(rows.map((r) => r[0]), ['15.03.2024 18:31', '15.03.2024 18:30']);
    assert.deepEqual(rows[0].slice(1), ['10', '5', '0 5 10']);
    assert.deepEqual(rows[1].slice(1, 3), ['89', '80']);
    assert.match(html, /<svg [^>]*aria-label="Подробна скорост \(км\/ч\): 15\.03\.2024 18:30 – 15\.03\.2024 18:31"/);
    assert.match(html, /class="splimit"/);
    assert.ok(!RV.speed({ kind: 'vu', detailed_speed: [] }).includes('<svg'), 'no blocks: no chart');
    const peak = Array(60).fill(40);
    peak[30] = 120;
    const hints = (RV.speed({ kind: 'vu', detailed_speed: [{ begin: '2024-03-15T16:30:00Z', speeds: peak }] }).match(/<title>[^<]*<\/title>/g) || [])
      .map((h) => h.replace(/<\/?title>/g, ''));
    assert.equal(hints.filter((h) => h.includes('Макс. 120')).length, 1, 'the hint over the peak names it');
    assert.ok(hints.every((h) => /^15\.03\.2024 18:30:\d\d–18:3\d:\d\d · Макс\. \d+ · Средна \d+$/.test(h)), hints[0]);
  });

  test('vehicles: odometers and distances in km and their sum', () => {
    const v = { kind: 'card', vehicles: [
      { registration: 'CA1 (BG)', first_use: '2024-03-02T06:00:00Z', last_use: '2024-03-02T18:00:00Z', odometer_begin: 1000, odometer_end: 1250, distance: 250, vin: 'V1' },
      { registration: 'CA2 (BG)', first_use: '2024-03-01T06:00:00Z', last_use: '2024-03-01T18:00:00Z', odometer_begin: 1000, odometer_end: 950, distance: null, vin: null },
      { registration: 'CA3 (BG)', first_use: '2024-02-28T06:00:00Z', odometer_begin: 120000, odometer_end: 121500, distance: 1500 },
    ] };
    const html = RV.vehicles(v);
    assert.ok(html.startsWith('<p class="rsum"><b>Изминати: </b>' + F.km(1750) + '</p>'));
    const [rows] = tables(html);
    assert.deepEqual(rows[1], ['CA2 (BG)', '01.03.2024 08:00', '01.03.2024 20:00', '1000 км', '950 км', '', '']);
    assert.equal(rows[2][5], '1500 км');
    assert.ok(!RV.vehicles({ kind: 'card', vehicles: [v.vehicles[1]] }).includes('rsum'), 'no known distance: no sum');
  });

  test('every list of an absent section reads "Няма записи."', () => {
    const cases = [['vehicles', 'card', 1], ['cards', 'vu', 1], ['places', 'vu', 1], ['events', 'card', 1], ['faults', 'vu', 1],
      ['controls', 'card', 1], ['controls', 'vu', 2], ['overspeed', 'vu', 2], ['technical', 'vu', 3], ['speed', 'vu', 1], ['gnss', 'card', 4]];
    for (const [tab, kind, n] of cases) {
      const html = RV[tab]({ kind });
      assert.equal(html.split('<p class="empty">Няма записи.</p>').length - 1, n, tab + ' ' + kind);
      assert.ok(!html.includes('<table'), tab);
    }
  });

  test('the second-generation records: four headed tables in order', () => {
    const html = RV.gnss({
      kind: 'card',
      specific_conditions: [{ time: '2024-03-01T10:00:00Z', type: 'Ферибот/влак — начало' }],
      gnss: [{ time: '2024-03-01T11:00:00Z', gps: { lat: 42.5, lon: 23.9 }, odometer: 5000 }],
      borders: [{ time: '2024-03-01T12:00:00Z', left: 'BG', entered: 'RO', gps: { lat: 43.85, lon: 25.95 }, odometer: 5100 }],
      loads: [{ time: '2024-03-01T13:00:00Z', type: 'Товарене', gps: null, odometer: 5200 }],
    });
    const heads = (html.match(/<h3 class="rhead">.*?<\/h3>/g) || []).map((h) => h.replace(/<[^>]+>/g, ''));
    assert.deepEqual(heads, ['Специфични условия', 'GNSS позиции (на 3 ч натрупано шофиране)', 'Гранични преминавания', 'Товарене / разтоварване']);
    assert.deepEqual(tables(html), [
      [['01.03.2024 12:00', 'Ферибот/влак — начало']],
      [['01.03.2024 13:00', '42.50000, 23.90000', '5000 км']],
      [['01.03.2024 14:00', 'BG', 'RO', '43.85000, 25.95000', '5100 км']],
      [['01.03.2024 15:00', 'Товарене', '', '5200 км']],
    ]);
  });

  test('a long list shows the asked page with a pager labelled by its times', () => {
    const places = Array.from({ length: 450 }, (_, i) => ({ time: new Date(Date.UTC(2024, 0, 1) + (449 - i) * 3600000).toISOString(), entry: 'Начало', is_begin: true, country: 'BG' }));
    const first = RV.places({ kind: 'card', places });
    assert.equal(tables(first)[0].length, 200);
    assert.equal((first.match(/<option /g) || []).length, 3);
    assert.ok(first.includes('1–200 / 450'));
    assert.ok(first.includes('<option value="0" selected>11.01.2024 12:00 – 19.01.2024 19:00</option>'), 'earliest – latest of the page');
    const last = RV.places({ kind: 'card', places }, { pages: { places: 2 } });
    assert.equal(tables(last)[0].length, 50);
    assert.equal(tables(last)[0][49][0], '01.01.2024 02:00');
    assert.ok(last.includes('401–450 / 450'));
    assert.match(last, /class="rpbtn next"[^>]*disabled/);
    assert.ok(!RV.places({ kind: 'card', places: places.slice(0, 200) }).includes('rpager'), '200 rows need no pager');
  });
});
