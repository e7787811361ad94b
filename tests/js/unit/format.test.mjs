import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { F } from './load.mjs';

const ms = (iso) => Date.parse(iso);

describe('zone offset and wall clock', () => {
  beforeEach(() => F.setZone('Europe/Sofia'));

  test('Bulgarian offset switches on the March and October change hours', () => {
    const cases = [
      ['2024-01-15T12:00:00Z', 120],
      ['2024-07-15T12:00:00Z', 180],
      ['2024-03-31T00:59:00Z', 120],
      ['2024-03-31T01:00:00Z', 180],
      ['2024-10-27T00:59:00Z', 180],
      ['2024-10-27T01:00:00Z', 120],
    ];
    for (const [iso, off] of cases) assert.equal(F.tzOffset(ms(iso)), off, iso);
  });

  test('wall gives local parts, the date text and minutes since local midnight', () => {
    const w = F.wall(ms('2024-07-15T21:30:00Z'));
    assert.deepEqual(
      { date: w.date, hour: w.hour, minute: w.minute, min: w.min, year: w.year, month: w.month, day: w.day },
      { date: '2024-07-16', hour: 0, minute: 30, min: 30, year: 2024, month: 7, day: 16 },
    );
  });

  test('UTC applies no shift; an unknown zone falls back to Bulgarian time', () => {
    F.setZone('UTC');
    assert.equal(F.tzOffset(ms('2024-07-15T12:00:00Z')), 0);
    assert.equal(F.wall(ms('2024-07-15T21:30:00Z')).date, '2024-07-15');
    assert.equal(F.setZone('Mars/Olympus'), 'Europe/Sofia');
  });
});

describe('time formatters', () => {
  beforeEach(() => F.setZone('Europe/Sofia'));

  test('dt and ldate', () => {
    const cases = [
      [['2024-01-15T21:30:00Z'], '15.01.2024 23:30'],
      [['2024-07-15T21:30:00Z'], '16.07.2024 00:30'],
      [['2024-07-15T21:30:00Z', false], '16.07.2024'],
      [['2024-03-01T06:15:00.123456Z'], '01.03.2024 08:15'],
      [[''], ''],
      [[null], ''],
      [[undefined], ''],
      [['не е дата <x>'], 'не е дата &lt;x&gt;'],
      [['2024-02-30T10:00:00Z'], '2024-02-30T10:00:00Z'],
    ];
    for (const [args, want] of cases) assert.equal(F.dt(...args), want, JSON.stringify(args));
    assert.equal(F.ldate('2024-07-15T21:30:00Z'), '2024-07-16');
    assert.equal(F.ldate('junk'), '');
    assert.equal(F.ldate(''), '');
    F.setZone('UTC');
    assert.equal(F.dt('2024-01-15T21:30:00Z'), '15.01.2024 21:30');
  });

  test('locText shows embedded UTC times in local time and escapes the rest', () => {
    assert.equal(F.locText('2024-03-05 21:30 UTC'), '05.03.2024 23:30');
    assert.equal(
      F.locText('<b> от 2024-07-01T06:00:59Z до 2024-07-01 08:00'),
      '&lt;b&gt; от 01.07.2024 09:00 до 01.07.2024 11:00',
    );
    assert.equal(F.locText(null), '');
  });

  test('violationText shows local times and hands the shown text and its violation to the language script', () => {
    const noted = [];
    globalThis.I18N = { showViolation: (shown, v, rewrite) => noted.push({ shown, v, rewrite }) };
    try {
      const v = { text: 'Шофиране 4:50 без 45 мин прекъсване (започнато 2024-03-04 11:15) <x>', message: ['continuous_drive'] };
      assert.equal(F.violationText(v), 'Шофиране 4:50 без 45 мин прекъсване (започнато 04.03.2024 13:15) &lt;x&gt;');
      assert.equal(noted.length, 1);
      assert.equal(noted[0].shown, 'Шофиране 4:50 без 45 мин прекъсване (започнато 04.03.2024 13:15) <x>');
      assert.equal(noted[0].v, v);
      // The English is rewritten the same way.
      assert.equal(noted[0].rewrite('started 2024-03-04 11:15'), 'started 04.03.2024 13:15');
    } finally {
      delete globalThis.I18N;
    }
    assert.equal(F.violationText({ text: null }), '');
  });

  test('tzLabel, dDate and weekday', () => {
    assert.equal(F.tzLabel(), 'българско време');
    F.setZone('UTC');
    assert.equal(F.tzLabel(), 'UTC');
    assert.equal(F.dDate('2024-03-05'), '05.03.2024');
    assert.deepEqual(['2024-03-31', '2024-04-01', '2024-04-06'].map(F.weekday), ['нд', 'пн', 'сб']);
  });
});

describe('duration, number and record formatters', () => {
  test('hm, hhmm and signHm', () => {
    const hm = [[0, '0:00'], [605, '10:05'], [3000, '50:00'], [59, '0:59'], [null, ''], [undefined, '']];
    for (const [m, want] of hm) assert.equal(F.hm(m), want, String(m));
    assert.deepEqual([0, 65, 1440].map(F.hhmm), ['00:00', '01:05', '24:00']);
    assert.equal(F.signHm(-30), '\u22120:30');
    assert.equal(F.signHm(0), '+0:00');
    assert.equal(F.signHm(125), '+2:05');
    assert.equal(F.signHm(null), '');
  });

  test('dur rounds whole minutes and refuses missing or negative spans', () => {
    assert.equal(F.dur('2024-03-01T06:00:00Z', '2024-03-01T07:30:29Z'), '1:30');
    assert.equal(F.dur('2024-03-01T06:00:00Z', '2024-03-03T06:00:00Z'), '48:00');
    assert.equal(F.dur('2024-03-01T07:00:00Z', '2024-03-01T06:00:00Z'), '');
    assert.equal(F.dur('', '2024-03-01T06:00:00Z'), '');
    assert.equal(F.dur('2024-03-01T06:00:00Z', null), '');
  });

  test('km, lv and eur use Bulgarian grouping', () => {
    assert.match(F.km(123456), /^123\s456 км$/);
    assert.equal(F.km(0), '0 км');
    assert.equal(F.km(null), '');
    assert.equal(F.km(''), '');
    assert.match(F.lv(15000), /^15\s000 лв$/);
    assert.equal(F.eur(51.1), '51,10 €');
    assert.equal(F.eur(null), '');
  });

  test('toEuro converts leva at 1.95583 to the cent', () => {
    const cases = [[0, 0], [100, 51.13], [600, 306.78], [1300, 664.68], [1.95583, 1], [-100, -51.13], [0.01, 0.01]];
    for (const [leva, euro] of cases) assert.equal(F.toEuro(leva), euro, String(leva));
  });

  test('cardTxt, gps and esc', () => {
    assert.equal(F.cardTxt({ number: 'BG123', nation: 'BG' }), 'BG123 (BG)');
    assert.equal(F.cardTxt({ number: 'BG123', nation: '—' }), 'BG123');
    assert.equal(F.cardTxt(null), '');
    assert.equal(F.cardTxt({ number: '', nation: 'BG' }), '');
    const link = F.gps({ lat: 42.697512, lon: 23.3241 });
    assert.match(link, />42\.69751, 23\.32410<\/a>$/);
    assert.match(link, /mlat=42\.69751&amp;mlon=23\.32410#map=14\/42\.69751\/23\.32410/);
    assert.match(link, /target="_blank"/);
    assert.equal(F.gps(null), '');
    assert.equal(F.gps({ lat: null, lon: 1 }), '');
    assert.equal(F.esc(`a&b<c>"d"'e'`), 'a&amp;b&lt;c&gt;&quot;d&quot;&#39;e&#39;');
    assert.equal(F.esc(null), '');
  });
});

// ---- local days -------------------------------------------------------------

const seg = (start, end, type, extra = {}) =>
  ({ slot: 'driver', start, end, minutes: end - start, type, card: true, team: false, ...extra });
const day = (date, segments, extra = {}) => ({ date, segments, totals: F.totalsOf(segments, 'driver'), ...extra });
const brief = (d) => d.segments.map((s) => [s.slot, s.type, s.start, s.end, s.minutes]);

describe('localDays', () => {
  beforeEach(() => F.setZone('Europe/Sofia'));

  test('a late drive in winter splits at local midnight; in summer it moves wholly to the next day', () => {
    const winter = F.localDays([day('2024-01-15', [seg(0, 1260, 'rest'), seg(1260, 1380, 'drive'), seg(1380, 1440, 'rest')])]);
    assert.deepEqual(winter.map((d) => d.date), ['2024-01-15', '2024-01-16']);
    assert.deepEqual(brief(winter[0]), [['driver', 'rest', 120, 1380, 1260], ['driver', 'drive', 1380, 1440, 60]]);
    assert.deepEqual(brief(winter[1]), [['driver', 'drive', 0, 60, 60], ['driver', 'rest', 60, 120, 60]]);
    assert.equal(winter[1].totals.drive, 60);
    assert.equal(winter[1].local, true);

    const summer = F.localDays([day('2024-07-15', [seg(0, 1260, 'rest'), seg(1260, 1380, 'drive'), seg(1380, 1440, 'rest')])]);
    assert.deepEqual(brief(summer[1]), [['driver', 'drive', 0, 120, 120], ['driver', 'rest', 120, 180, 60]]);
    assert.deepEqual(brief(summer[0]).at(-1), ['driver', 'rest', 180, 1440, 1260]);
  });

  test('a rest through local midnight across two UTC days becomes one segment', () => {
    const out = F.localDays([
      day('2024-01-15', [seg(0, 1200, 'work'), seg(1200, 1440, 'rest')]),
      day('2024-01-16', [seg(0, 300, 'rest'), seg(300, 1440, 'drive')]),
    ]);
    const d16 = out.find((d) => d.date === '2024-01-16');
    assert.deepEqual(brief(d16)[0], ['driver', 'rest', 0, 420, 420]);
    assert.equal(d16.totals.rest, 420);
  });

  test('unknown card-out time counts as rest and stays apart from recorded activity of the same code', () => {
    const segs = [seg(0, 300, 'work', { card: false, unknown: true }), seg(300, 600, 'work'), seg(600, 1440, 'rest')];
    assert.deepEqual(F.totalsOf(segs, 'driver'), { drive: 0, work: 300, avail: 0, rest: 1140 });
    const out = F.localDays([day('2024-01-15', segs)]);
    const all = out.flatMap((d) => d.segments);
    assert.equal(all.filter((s) => s.unknown).reduce((m, s) => m + s.minutes, 0), 300);
    assert.equal(out.reduce((m, d) => m + d.totals.work, 0), 300);
  });

  test('the closing rest spilling past local midnight makes no extra day; other activity does', () => {
    const restOnly = F.localDays([day('2024-01-15', [seg(0, 600, 'drive'), seg(600, 1440, 'rest')], { distance: 412 })]);
    assert.deepEqual(restOnly.map((d) => d.date), ['2024-01-15']);
    assert.equal(restOnly[0].distance, 412, 'per-day fields come from the UTC day of the same date');

    const withWork = F.localDays([day('2024-01-15', [seg(0, 1400, 'rest'), seg(1400, 1440, 'work')])]);
    assert.deepEqual(withWork.map((d) => d.date), ['2024-01-15', '2024-01-16']);
    assert.equal(withWork[1].distance, undefined);
  });

  test('March change: the short local day ends at 24:00 and the next one starts at 00:00', () => {
    const full = (date, segs) => day(date, segs);
    const out = F.localDays([
      full('2024-03-30', [seg(0, 1440, 'rest')]),
      full('2024-03-31', [seg(0, 120, 'drive'), seg(120, 1440, 'rest')]),
      full('2024-04-01', [seg(0, 60, 'work'), seg(60, 1440, 'rest')]),
    ]);
    const d31 = out.find((d) => d.date === '2024-03-31');
    const a01 = out.find((d) => d.date === '2024-04-01');
    // 00:00–02:00 UTC is 02:00–05:00 local: the clock jumps from 03:00 to 04:00.
    assert.deepEqual(brief(d31), [['driver', 'rest', 0, 120, 120], ['driver', 'drive', 120, 300, 120], ['driver', 'rest', 300, 1440, 1140]]);
    assert.equal(d31.totals.drive + d31.totals.rest, 1380);
    assert.deepEqual(brief(a01)[0], ['driver', 'rest', 0, 180, 180]);
    assert.deepEqual(brief(a01)[1], ['driver', 'work', 180, 240, 60]);
  });

  test('October change: the long local day holds 25 hours and the next one starts at 00:00', () => {
    const out = F.localDays([
      day('2024-10-26', [seg(0, 1440, 'rest')]),
      day('2024-10-27', [seg(0, 120, 'drive'), seg(120, 1440, 'rest')]),
      day('2024-10-28', [seg(0, 60, 'work'), seg(60, 1440, 'rest')]),
    ]);
    const d27 = out.find((d) => d.date === '2024-10-27');
    const d28 = out.find((d) => d.date === '2024-10-28');
    const t = d27.totals;
    assert.equal(t.drive + t.work + t.avail + t.rest, 1500);
    // 00:00–02:00 UTC is 03:00 summer time to 04:00 winter time: two hours on a one-hour stretch of clock.
    assert.deepEqual(brief(d27)[1], ['driver', 'drive', 180, 240, 120]);
    assert.deepEqual(brief(d28)[0], ['driver', 'rest', 0, 120, 120]);
    assert.deepEqual(brief(d28)[1], ['driver', 'work', 120, 180, 60]);
  });

  test('vehicle-unit days: slots sorted, pieces of a slot join across midnight, co-driver totals recomputed', () => {
    const co = (start, end, type) => seg(start, end, type, { slot: 'codriver' });
    const vuDay = (date, segs) => ({ ...day(date, segs), totals_codriver: F.totalsOf(segs, 'codriver'), odometer_midnight: 1000 });
    const out = F.localDays([
      vuDay('2024-01-15', [seg(0, 1440, 'rest'), co(0, 1440, 'avail')]),
      vuDay('2024-01-16', [seg(0, 1440, 'rest'), co(0, 600, 'avail'), co(600, 1440, 'rest')]),
    ]);
    const d16 = out.find((d) => d.date === '2024-01-16');
    assert.deepEqual(brief(d16), [
      ['codriver', 'avail', 0, 720, 720],
      ['codriver', 'rest', 720, 1440, 720],
      ['driver', 'rest', 0, 1440, 1440],
    ]);
    assert.deepEqual(d16.totals_codriver, { drive: 0, work: 0, avail: 720, rest: 720 });
    assert.equal(d16.totals.rest, 1440);
    assert.equal(d16.odometer_midnight, 1000);
  });

  test('different card or team flags stay separate segments', () => {
    const out = F.localDays([
      day('2024-01-15', [seg(0, 1320, 'rest', { card: false }), seg(1320, 1440, 'rest')]),
      day('2024-01-16', [seg(0, 600, 'rest', { team: true }), seg(600, 1440, 'drive')]),
    ]);
    const d16 = out.find((d) => d.date === '2024-01-16');
    assert.deepEqual(brief(d16).slice(0, 2), [['driver', 'rest', 0, 120, 120], ['driver', 'rest', 120, 720, 600]]);
    assert.equal(d16.segments[1].team, true);
  });

  test('UTC and empty input come back unchanged', () => {
    const days = [day('2024-01-15', [seg(0, 1440, 'rest')])];
    F.setZone('UTC');
    assert.equal(F.localDays(days), days);
    F.setZone('Europe/Sofia');
    assert.deepEqual(F.localDays([]), []);
  });
});
