import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { F, load } from './load.mjs';

const X = load('cross');

const NUMBER = 'BG00000012345600';

/** A UTC day from activity changes [minute, type, card?]; the slot defaults to the driver. */
function day(date, changes, slot = 'driver') {
  const segments = changes.map(([start, type, card = true], i) => {
    const end = i + 1 < changes.length ? changes[i + 1][0] : 1440;
    return { slot, start, end, minutes: end - start, type, card, team: false };
  });
  return { date, segments };
}
/** A card's last day as the summary gives it: the last change, which the download does not
 *  outlast, has no segment. */
const lastCardDay = (date, changes) => ({ date, segments: day(date, changes).segments.slice(0, -1) });
// 06:00 work, 06:30 drive, 11:00 break, 11:45 drive, 16:00 work, 18:00 card out.
const SHIFT = [[0, 'rest', false], [360, 'work'], [390, 'drive'], [660, 'rest'], [705, 'drive'], [960, 'work'], [1080, 'rest', false]];
const withDrive = (minutes) => SHIFT.map((c) => (c[0] === 660 ? [660 + minutes, 'rest'] : c));
const joinSlots = (...days) => ({ date: days[0].date, segments: days.flatMap((d) => d.segments) });
const iw = (inserted, withdrawn, slot = 'Шофьор', number = NUMBER) => ({ card: { number }, slot, inserted, withdrawn });

function cardSummary(days, vehicles = []) {
  return { kind: 'card', identity: { name: 'Иван Петров', card_number: NUMBER }, days, vehicles };
}
function vuSummary(days, cardIw, current = '2024-03-08T20:00:00Z') {
  return { kind: 'vu', overview: { vin: 'WDB9634031L123456', registration: 'CA1234AB (BG)', current_time: current }, days, card_iw: cardIw };
}

describe('crossCompare', () => {
  const C = cardSummary(
    ['2024-03-04', '2024-03-05', '2024-03-06', '2024-03-07'].map((d) => day(d, SHIFT)).concat(lastCardDay('2024-03-08', SHIFT)),
    [
      { registration: 'CA 1234-AB (BG)', first_use: '2024-03-04T05:56:00Z', last_use: '2024-03-04T18:00:00Z' },
      { registration: 'CA1234AB', first_use: '2024-03-06T06:00:00Z', last_use: '2024-03-06T18:00:00Z' },
      { registration: 'PB0001XX', first_use: '2024-03-06T06:00:00Z' },
      { registration: 'CA1234AB', first_use: '2024-02-20T06:00:00Z', last_use: '2024-02-20T18:00:00Z' },
    ]);
  const V = vuSummary([
    day('2024-03-01', SHIFT),
    day('2024-03-04', SHIFT),
    day('2024-03-05', withDrive(10)),
    day('2024-03-06', [[0, 'rest', false]]),
    joinSlots(day('2024-03-07', [[0, 'rest', false]]), day('2024-03-07', SHIFT, 'codriver')),
    day('2024-03-08', SHIFT),
  ], [
    iw('2024-03-08T06:00:00Z', null),
    iw('2024-03-07T06:00:00Z', '2024-03-07T18:00:00Z', 'Помощник'),
    iw('2024-03-05T06:00:00Z', '2024-03-05T18:00:00Z'),
    iw('2024-03-04T06:00:00Z', '2024-03-04T18:00:00Z'),
    iw('2024-03-01T06:00:00Z', '2024-03-01T18:00:00Z'),
    iw('2024-03-04T06:00:00Z', '2024-03-04T18:00:00Z', 'Шофьор', 'BG00000099999900'),
    iw(null, null),
  ]);

  test('each session of the card is compared and the missing one is found', () => {
    const rows = X.crossCompare(C, V);
    const brief = rows.map((r) => [r.start, r.result, r.slot, r.clipped, r.card && r.card.drive, r.vu && r.vu.drive]);
    assert.deepEqual(brief, [
      ['2024-03-08T06:00:00Z', 'ok', 'Шофьор', true, 525, 525],
      ['2024-03-07T06:00:00Z', 'ok', 'Помощник', false, 525, 525],
      ['2024-03-06T06:00:00Z', 'novu', '', false, null, null],
      ['2024-03-05T06:00:00Z', 'diff', 'Шофьор', false, 525, 535],
      ['2024-03-04T06:00:00Z', 'ok', 'Шофьор', false, 525, 525],
      ['2024-03-01T06:00:00Z', 'nocard', 'Шофьор', false, null, null],
    ]);
    assert.deepEqual(rows[0].card, { drive: 525, work: 150, avail: 0 });
    assert.equal(rows[0].end, null, 'an open session has no withdrawal');
    assert.equal(rows[2].end, '2024-03-06T18:00:00Z');
    assert.equal(rows[2].registration, 'CA1234AB');
    assert.equal(rows[5].end, '2024-03-01T18:00:00Z', 'a session outside the card\'s data keeps its own times');
  });

  test('drive differs above 5 minutes, work above 15', () => {
    const cases = [
      ['drive +5', withDrive(5), 'ok'],
      ['drive +6', withDrive(6), 'diff'],
      ['drive −6', withDrive(-6), 'diff'],
      ['work +15', SHIFT.map((c) => (c[0] === 1080 ? [1095, 'rest', false] : c)), 'ok'],
      ['work +16', SHIFT.map((c) => (c[0] === 1080 ? [1096, 'rest', false] : c)), 'diff'],
    ];
    for (const [name, vuDay, want] of cases) {
      const c = cardSummary([day('2024-03-04', SHIFT), day('2024-03-05', SHIFT)]);
      const v = vuSummary([day('2024-03-04', vuDay)], [iw('2024-03-04T06:00:00Z', '2024-03-04T18:20:00Z')], '2024-03-05T10:00:00Z');
      assert.equal(X.crossCompare(c, v)[0].result, want, name);
    }
  });

  test('the card\'s data end with its last recorded activity', () => {
    // The card's last day ends at its 18:00 change: a session until 20:00 is only compared to 18:00.
    const c = cardSummary([lastCardDay('2024-03-04', SHIFT)]);
    const v = vuSummary([day('2024-03-04', SHIFT)], [iw('2024-03-04T05:00:00Z', '2024-03-04T20:00:00Z')], '2024-03-05T10:00:00Z');
    const [row] = X.crossCompare(c, v);
    assert.equal(row.clipped, true);
    assert.equal(row.result, 'ok');
    // Without the card's data at all, no row is compared and no use is reported missing.
    assert.deepEqual(X.crossCompare(cardSummary([]), v).map((r) => r.result), ['nocard']);
  });
});

describe('crossPartners', () => {
  const C = cardSummary([day('2024-03-04', SHIFT)]);
  const V1 = vuSummary([], [iw('2024-03-04T06:00:00Z', '2024-03-04T18:00:00Z', 'Шофьор', 'BG00000012345611')]);
  const stranger = { ...vuSummary([], [iw('2024-03-04T06:00:00Z', null, 'Шофьор', 'BG00000099999900')]), overview: { vin: 'OTHER' } };
  const entry = (summary, extra = {}) => ({ name: 'x', summary, ...extra });

  test('units holding the card\'s insertions are partners; a merged history replaces its downloads', () => {
    const card = entry(C);
    const vu = entry(V1);
    const other = entry(stranger);
    assert.deepEqual(X.crossPartners(C, [card, vu, other]), [vu], 'the card number matches on its first 13 characters');
    assert.deepEqual(X.crossPartners(V1, [card, vu, other]), [card]);
    assert.deepEqual(X.crossPartners(stranger, [card, vu, other]), []);
    const merged = entry({ ...V1, merge: { files: [] } }, { merged: true });
    assert.deepEqual(X.crossPartners(C, [card, vu, merged, other]), [merged]);
    assert.deepEqual(X.crossPartners({ kind: 'card', identity: {} }, [vu]), [], 'no card number, no pair');
  });
});

describe('crossHtml', () => {
  test('one table per partner, with the count of differences', () => {
    F.setZone('UTC');
    const C = cardSummary([day('2024-03-04', SHIFT), day('2024-03-05', SHIFT)],
      [{ registration: 'CA1234AB (BG)', first_use: '2024-03-05T06:00:00Z', last_use: '2024-03-05T18:00:00Z' }]);
    const V = vuSummary([day('2024-03-04', withDrive(30)), day('2024-03-05', [[0, 'rest', false]])],
      [iw('2024-03-04T06:00:00Z', '2024-03-04T18:00:00Z')], '2024-03-05T20:00:00Z');
    const html = X.crossHtml(C, [{ name: 'V<1>.ddd', summary: V }]);
    assert.match(html, /^<p class="note">За всяко поставяне на картата в тахографа на МПС се сравняват/);
    assert.match(html, /<h3>🚚 CA1234AB \(BG\) — V&lt;1&gt;\.ddd <span class="badge bad">2 различия<\/span><\/h3>/);
    assert.match(html, /<td>04\.03\.2024 06:00<\/td><td>04\.03\.2024 18:00<\/td><td>Шофьор<\/td><td class="num"><b>8:45 \/ 9:15<\/b><\/td>/);
    assert.match(html, /data-result="diff">различие</);
    assert.match(html, /data-result="novu">няма я в ТУ</);
    const fromVu = X.crossHtml(V, [{ name: 'C.ddd', summary: C }]);
    assert.match(fromVu, /<h3>🪪 Иван Петров — C\.ddd /);
    assert.equal(X.crossHtml(C, []), '<p class="empty">Няма отворени файлове за съпоставка.</p>');
    const none = X.crossHtml(C, [{ name: 'v', summary: vuSummary([], []) }]);
    assert.match(none, /<p class="empty">Няма общи сесии\.<\/p>/);
  });
});
