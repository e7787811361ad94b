import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { F, load } from './load.mjs';

const D = load('deadlines');

const DAY = 86400000;
const seg = (start, end, type, extra = {}) =>
  ({ slot: 'driver', start, end, minutes: end - start, type, card: true, team: false, ...extra });
const workDay = (date) => ({ date, segments: [seg(0, 420, 'rest', { card: false }), seg(420, 900, 'drive'), seg(900, 1440, 'rest', { card: false })] });
const idleDay = (date) => ({ date, segments: [seg(0, 1440, 'rest', { card: false })] });
const addDays = (date, n) => new Date(Date.parse(date + 'T00:00:00Z') + n * DAY).toISOString().slice(0, 10);
const noon = (date) => Date.parse(date + 'T12:00:00Z');

/** Days from `first` to `last`; the dates in `idle` are days without the card. */
function daysFrom(first, last, idle = new Set()) {
  const out = [];
  for (let d = first; d <= last; d = addDays(d, 1)) out.push(idle.has(d) ? idleDay(d) : workDay(d));
  return out;
}

function card(over = {}) {
  return {
    kind: 'card',
    identity: { name: 'Иван Петров', card_number: 'BG00000012345600', card_expiry_date: '2029-01-31T23:59:59Z', ...over.identity },
    days: over.days || daysFrom('2024-03-01', '2024-03-20'),
    ...(over.merge ? { merge: over.merge } : {}),
  };
}

function byLabel(items, label) {
  return items.find((i) => i.label === label);
}

describe('days with activity', () => {
  test('a day is active with the card in, or with anything other than rest', () => {
    const cases = [
      ['driving with the card', workDay('2024-03-01'), true],
      ['rest with the card inserted', { segments: [seg(0, 1440, 'rest')] }, true],
      ['rest entered by hand (no card, team flag)', { segments: [seg(0, 1440, 'rest', { card: false, team: true })] }, false],
      ['rest without the card', idleDay('2024-03-01'), false],
      ['work entered by hand', { segments: [seg(0, 1440, 'rest', { card: false }), seg(600, 660, 'work', { card: false, team: true })] }, true],
      ['card out, activity unknown though coded work', { segments: [seg(0, 1440, 'work', { card: false, unknown: true })] }, false],
      ['no segments, availability in the totals', { segments: [], totals: { drive: 0, work: 0, avail: 30, rest: 1410 } }, true],
      ['no segments, only rest in the totals', { totals: { drive: 0, work: 0, avail: 0, rest: 1440 } }, false],
      ['nothing at all', {}, false],
    ];
    for (const [name, day, want] of cases) assert.equal(D.isActiveDay(day), want, name);
  });

  test('count separates active, idle and unknown days', () => {
    // Previous download on 10 January, last day 19 February: 40 calendar days, 10 of them without the card.
    const idle = new Set(Array.from({ length: 10 }, (_, i) => addDays('2024-01-20', i)));
    const s = card({ days: daysFrom('2024-01-05', '2024-02-19', idle) });
    assert.deepEqual(D.count(s, '2024-01-10T08:00:00Z', '2024-02-19T12:00:00Z'),
      { n: 30, cal: 40, unknown: 0, idle: 10, partial: false, a: '2024-01-10', b: '2024-02-19' });

    // The file starts 20 days after the previous download: the 19 days in between cannot be known.
    const late = card({ days: daysFrom('2024-01-21', '2024-02-15', new Set(['2024-02-01'])) });
    assert.deepEqual(D.count(late, '2024-01-01T10:00:00Z', '2024-02-15T12:00:00Z'),
      { n: 25, cal: 45, unknown: 19, idle: 1, partial: true, a: '2024-01-01', b: '2024-02-15' });

    // No days: nothing is unknown, every day is idle; a missing instant gives no count.
    assert.deepEqual(D.count(card({ days: [] }), '2024-01-01', '2024-01-11'),
      { n: 0, cal: 10, unknown: 0, idle: 10, partial: false, a: '2024-01-01', b: '2024-01-11' });
    assert.equal(D.count(card(), null, '2024-01-11'), null);
    // Unknown days never exceed the interval (a file starting after the end).
    assert.equal(D.count(card({ days: daysFrom('2024-03-01', '2024-03-02') }), '2024-01-01', '2024-01-11').unknown, 10);
  });

  test('the verdict at the 28- and 90-day limits', () => {
    const cases = [
      [{ n: 28, cal: 40, partial: false }, 28, 'ok'],
      [{ n: 29, cal: 40, partial: false }, 28, 'bad'],
      [{ n: 20, cal: 28, partial: true }, 28, 'ok'],
      [{ n: 20, cal: 29, partial: true }, 28, 'warn'],
      [{ n: 29, cal: 40, partial: true }, 28, 'bad'],
      [{ n: 90, cal: 120, partial: false }, 90, 'ok'],
      [{ n: 91, cal: 120, partial: false }, 90, 'bad'],
      [{ n: 60, cal: 91, partial: true }, 90, 'warn'],
    ];
    for (const [c, max, want] of cases) assert.equal(D.verdict(c, max), want, JSON.stringify(c) + ' max ' + max);
  });
});

describe('deadline items of a card', () => {
  F.setZone('UTC');
  test('a late interval: 30 active days of 40, and the idle days that do not count', () => {
    const idle = new Set(Array.from({ length: 10 }, (_, i) => addDays('2024-01-20', i)));
    const s = card({ identity: { last_card_download: '2024-01-10T08:00:00Z' }, days: daysFrom('2024-01-05', '2024-02-19', idle) });
    const items = D.deadlineItems(s, { summaries: [s], now: noon('2024-02-20') });
    const iv = byLabel(items, 'Интервал между изтеглянията на картата');
    assert.equal(iv.state, 'bad');
    assert.equal(iv.text, '10.01.2024 → 19.02.2024: 30 дни с дейност (макс. 28); 10 дни без карта в тахографа не се броят — закъсняло с 2 дни');
    const next = byLabel(items, 'Следващо изтегляне на картата (28 дни с дейност)');
    assert.deepEqual(next, {
      label: next.label, state: 'bad', due: '2024-02-17', text: 'изтекъл преди 3 дни',
      note: 'вече 30 дни с дейност; дните без дейност отместват срока',
    });
  });

  test('a file that starts after its previous download warns that the start cannot be checked', () => {
    const s = card({ identity: { last_card_download: '2024-01-01T10:00:00Z' }, days: daysFrom('2024-01-21', '2024-02-15', new Set(['2024-02-01'])) });
    const iv = byLabel(D.deadlineItems(s, { now: noon('2024-02-16') }), 'Интервал между изтеглянията на картата');
    assert.equal(iv.state, 'warn');
    assert.equal(iv.text, '01.01.2024 → 15.02.2024: 25 дни с дейност (макс. 28); 1 дни без карта в тахографа не се броят' +
      ' — файлът започва от 21.01.2024, дните преди това не могат да се проверят');
  });

  test('without a previous download there is no interval and the next download is 28 days after the file', () => {
    const s = card();
    const items = D.deadlineItems(s, { now: noon('2024-03-21') });
    assert.equal(byLabel(items, 'Интервал между изтеглянията на картата'), undefined);
    assert.deepEqual(byLabel(items, 'Следващо изтегляне на картата (28 дни с дейност)'),
      { label: 'Следващо изтегляне на картата (28 дни с дейност)', state: 'ok', due: '2024-04-17', text: 'след 27 дни' });
    // A previous download after the file's end gives no interval either.
    const after = card({ identity: { last_card_download: '2024-04-01T00:00:00Z' } });
    assert.equal(byLabel(D.deadlineItems(after, { now: noon('2024-03-21') }), 'Интервал между изтеглянията на картата'), undefined);
  });

  test('card validity: states around the 60-day warning window', () => {
    const expiry = '2024-06-30T23:59:59Z';
    const cases = [
      ['2024-04-30', 'ok', 'след 61 дни'],
      ['2024-05-01', 'warn', 'след 60 дни'],
      ['2024-06-30', 'warn', 'днес'],
      ['2024-07-01', 'bad', 'изтекъл преди 1 дни'],
      ['2025-07-01', 'bad', 'изтекъл преди 366 дни'],
    ];
    for (const [today, state, text] of cases) {
      const it = byLabel(D.deadlineItems(card({ identity: { card_expiry_date: expiry } }), { now: noon(today) }), 'Валидност на картата');
      assert.deepEqual([it.state, it.text, it.due, it.note], [state, text, '2024-06-30', 'Подновяване поне 15 работни дни преди изтичане'], today);
    }
  });

  test('an older download of a card open with a newer one shows its interval only, and says why', () => {
    const old = card({ identity: { last_card_download: '2024-03-05T08:00:00Z' } });
    const newer = card({ days: daysFrom('2024-03-01', '2024-04-10') });
    const opts = { summaries: [old, newer], now: noon('2024-04-11') };
    assert.deepEqual(D.deadlineItems(old, opts).map((i) => i.label), ['Интервал между изтеглянията на картата']);
    assert.match(D.deadlinesHtml(old, opts), /отворен е по-нов файл от същата карта\/МПС — текущите срокове са в него/);
    assert.ok(D.deadlineItems(newer, opts).some((i) => i.due), 'the newest file keeps its due items');
    assert.doesNotMatch(D.deadlinesHtml(newer, opts), /по-нов файл/);
    // Another card (a different full number) is no newer file of this one.
    const other = card({ identity: { card_number: 'BG00000012345601' }, days: daysFrom('2024-03-01', '2024-04-10') });
    assert.ok(D.deadlineItems(old, { summaries: [old, other], now: noon('2024-04-11') }).some((i) => i.due));
  });

  test('a merged history lists its late intervals once per previous download', () => {
    const days = daysFrom('2024-01-01', '2024-03-31');
    const merge = {
      files: [
        { name: 'a.ddd', prev_download: '2023-12-31T10:00:00Z', download: '2024-01-20T23:59:59Z' },
        { name: 'a-copy.ddd', prev_download: '2023-12-31T10:00:00Z', download: '2024-01-20T23:59:59Z' },
        { name: 'b.ddd', prev_download: '2024-01-20T10:00:00Z', download: '2024-03-01T23:59:59Z' },
        { name: 'c.ddd', prev_download: null, download: '2024-03-31T23:59:59Z' },
      ],
      gaps: [],
    };
    const s = card({ days, merge });
    const items = D.deadlineItems(s, { now: noon('2024-04-01') });
    const iv = byLabel(items, 'Интервали между изтеглянията на картата');
    assert.equal(iv.state, 'bad');
    assert.equal(iv.text, '1 закъснели (макс. 28 дни с дейност): 20.01.2024 → 01.03.2024: 41 дни с дейност');
    assert.equal(byLabel(items, 'Следващо изтегляне на картата (28 дни с дейност)').due, '2024-04-28');

    const onTime = card({ days, merge: { files: merge.files.slice(0, 2), gaps: [] } });
    const idleDays = daysFrom('2024-01-01', '2024-01-20', new Set(['2024-01-06', '2024-01-07']));
    assert.equal(byLabel(D.deadlineItems({ ...onTime, days: idleDays }, { now: noon('2024-04-01') }), 'Интервали между изтеглянията на картата').text,
      'всички в срок (най-много 18 дни с дейност, макс. 28); 2 дни без дейност не се броят');
  });
});

describe('deadline items of a vehicle unit', () => {
  F.setZone('UTC');
  const vu = (over = {}) => ({
    kind: 'vu',
    overview: { vin: 'WDB9634031L123456', registration: 'CA1234AB', current_time: '2024-03-20T10:00:00Z', last_download_time: '2024-01-10T08:00:00Z', ...over.overview },
    days: over.days || daysFrom('2024-01-01', '2024-03-20'),
    technical: { calibrations: over.calibrations || [] },
  });

  test('interval, next download and calibration', () => {
    const s = vu({ calibrations: [{ next_calibration: '2024-01-01T00:00:00Z' }, { next_calibration: '2025-06-01T08:00:00Z' }, { next_calibration: '2099-12-31T00:00:00Z' }] });
    const items = D.deadlineItems(s, { now: noon('2024-05-25') });
    assert.deepEqual(items.map((i) => [i.label, i.state, i.due || '', i.text]), [
      ['Интервал между изтеглянията на ТУ', 'ok', '', '10.01.2024 → 20.03.2024: 70 дни с дейност (макс. 90)'],
      ['Следващо изтегляне на ТУ (90 дни)', 'ok', '2024-06-18', 'след 24 дни'],
      ['Следваща проверка (калибриране) на тахографа', 'ok', '2025-06-01', 'след 372 дни'],
    ]);
    const next = (today) => byLabel(D.deadlineItems(s, { now: noon(today) }), 'Следващо изтегляне на ТУ (90 дни)').state;
    assert.equal(next('2024-06-04'), 'warn', '14 days before');
    assert.equal(next('2024-06-03'), 'ok', '15 days before');
  });

  test('a calibration that had run out when the unit was downloaded is a fixed bad item', () => {
    const s = vu({ calibrations: [{ next_calibration: '2024-02-01T00:00:00Z' }] });
    const items = D.deadlineItems(s, { now: noon('2024-03-21') });
    assert.deepEqual(byLabel(items, 'Калибриране към момента на изтеглянето'),
      { label: 'Калибриране към момента на изтеглянето', state: 'bad', text: 'вече изтекло (срок 01.02.2024, изтеглено 20.03.2024)' });
    assert.equal(byLabel(items, 'Следваща проверка (калибриране) на тахографа').state, 'bad');
    assert.equal(byLabel(D.deadlineItems(vu({ calibrations: [{ next_calibration: '2099-01-01T00:00:00Z' }] }), { now: noon('2024-03-21') }),
      'Следваща проверка (калибриране) на тахографа'), undefined, 'a 2099 date means no date');
  });

  test('more than 90 active days is late', () => {
    const s = vu({ overview: { last_download_time: '2023-12-01T08:00:00Z' }, days: daysFrom('2023-11-20', '2024-03-20') });
    const iv = byLabel(D.deadlineItems(s, { now: noon('2024-03-21') }), 'Интервал между изтеглянията на ТУ');
    assert.equal(iv.state, 'bad');
    assert.match(iv.text, /: 110 дни с дейност \(макс\. 90\) — закъсняло с 20 дни$/);
  });
});

describe('deadlines card', () => {
  test('one line per item with its icon, state and due date', () => {
    F.setZone('UTC');
    const html = D.deadlinesHtml(card({ identity: { card_expiry_date: '2023-05-31T23:59:59Z' } }), { now: noon('2024-03-21') });
    assert.match(html, /<b>Срокове<\/b>/);
    assert.match(html, /<li class="dl bad"><span class="dlabel"><span class="dlicon">✖<\/span> Валидност на картата<\/span><span class="dval">до <b>31\.05\.2023<\/b> — изтекъл преди 295 дни <span class="muted">\(Подновяване/);
    assert.match(html, /<li class="dl ok"><span class="dlabel"><span class="dlicon">✔<\/span> Следващо изтегляне/);
    assert.equal(D.deadlinesHtml({ kind: 'vu', overview: {} }, {}), '', 'no items, no card');
  });
});
