/* Kestrelview page: a driver card checked against a vehicle unit.
 *
 * For every insertion of the card in the unit, the activities that the card
 * and the unit recorded over the same time are compared; uses of the vehicle
 * that the card recorded but the unit has no session for are listed too.
 * Pure functions (no DOM): the page and the Node unit tests run the same code. */
(function (root) {
  'use strict';

  const req = typeof require === 'function' ? require : null;
  const V = root.KVValues || req('./values.js');
  const F = root.KVFormat || req('./format.js');
  const R = root.KVReport || req('./report.js');
  const M = root.KVMerge || req('./merge.js');
  const { list, rec, text } = V;
  const { esc, dt, hm, parseISO, utcMidnight } = F;

  const MIN = 60000;
  const SLACK = 5 * MIN;
  const DRIVE_TOLERANCE = 5;
  const WORK_TOLERANCE = 15;
  const KINDS = ['drive', 'work', 'avail'];

  function instant(v) {
    return typeof v === 'string' && v !== '' ? parseISO(v) : NaN;
  }
  function insertionCard(iw) {
    return text(rec(rec(iw).card).number);
  }

  /** The card's insertions in the unit: card number starting with the card's prefix. */
  function insertionsOf(prefix, V) {
    if (!prefix) return [];
    return list(rec(V).card_iw).filter((iw) => insertionCard(iw).startsWith(prefix));
  }

  function isPair(C, V) {
    return insertionsOf(M.cardPrefix(C), V).length > 0;
  }

  /** The open entries to compare the shown summary with: the other kind, merged histories preferred. */
  function crossPartners(s, files) {
    if (!s) return [];
    const card = s.kind === 'card';
    const others = list(files).filter((f) => f && f.summary && f.summary !== s && (f.summary.kind === 'card') !== card);
    const mergedKeys = new Set(others.filter((f) => f.merged).map((f) => M.entityKey(f.summary)));
    return others.filter((f) => (f.merged || !mergedKeys.has(M.entityKey(f.summary))) &&
      (card ? isPair(s, f.summary) : isPair(f.summary, s)));
  }

  /** Absolute intervals of one slot's segments with the card inserted. */
  function intervals(s, slot) {
    const out = [];
    for (const d of list(rec(s).days)) {
      const mid = utcMidnight(text(rec(d).date));
      if (Number.isNaN(mid)) continue;
      for (const seg of list(rec(d).segments)) {
        if (!seg || !seg.card || (seg.slot || 'driver') !== slot) continue;
        out.push({ a: mid + (Number(seg.start) || 0) * MIN, b: mid + (Number(seg.end) || 0) * MIN, type: seg.type });
      }
    }
    return out;
  }

  /** Minutes per activity of the intervals inside [lo, hi). */
  function minutesIn(ivs, lo, hi) {
    const ms = { drive: 0, work: 0, avail: 0 };
    for (const iv of ivs) {
      if (!Object.prototype.hasOwnProperty.call(ms, iv.type)) continue;
      const o = Math.min(iv.b, hi) - Math.max(iv.a, lo);
      if (o > 0) ms[iv.type] += o;
    }
    const out = {};
    for (const k of KINDS) out[k] = Math.round(ms[k] / MIN);
    return out;
  }

  /** The card's data: from its first day to the end of its last activity (the summary ends the
   *  last day where the download proves it, so nothing after the last change is counted). */
  function cardRange(C) {
    const days = list(rec(C).days);
    if (!days.length) return null;
    const first = utcMidnight(text(rec(days[0]).date));
    const last = rec(days[days.length - 1]);
    const ends = list(last.segments).map((g) => Number(rec(g).end)).filter(Number.isFinite);
    const lastEnd = ends.length ? Math.max(...ends) : 0;
    const end = utcMidnight(text(last.date)) + Math.max(lastEnd, 0) * MIN;
    return Number.isNaN(first) || Number.isNaN(end) ? null : { a: first, b: end };
  }

  /** The unit's data: from its first day to its download (open-ended without one). */
  function vehicleRange(V) {
    const days = list(rec(V).days);
    if (!days.length) return null;
    const first = utcMidnight(text(rec(days[0]).date));
    if (Number.isNaN(first)) return null;
    const down = instant(rec(rec(V).overview).current_time);
    return { a: first, b: Number.isNaN(down) ? Infinity : down };
  }

  /** A registration compared without its nation, spaces and hyphens, in upper case. */
  function plate(reg) {
    return text(reg).replace(/\([^)]*\)/g, '').replace(/[\s-]+/g, '').toUpperCase();
  }

  /** The session-by-session comparison of card C with vehicle unit V; rows newest first. */
  function crossCompare(C, V) {
    const prefix = M.cardPrefix(C);
    const cardIvs = intervals(C, 'driver');
    const cRange = cardRange(C) || { a: Infinity, b: -Infinity };
    const vRange = vehicleRange(V) || { a: Infinity, b: -Infinity };
    const down = instant(rec(rec(V).overview).current_time);
    const downEnd = Number.isNaN(down) ? Infinity : down;
    const registration = text(rec(rec(V).overview).registration);
    const slots = { driver: null, codriver: null };
    const vuIvs = (slot) => slots[slot] || (slots[slot] = intervals(V, slot));
    const rows = [];

    const mine = insertionsOf(prefix, V);
    for (const iw of mine) {
      const ins = instant(iw.inserted);
      if (Number.isNaN(ins)) continue;
      const out = instant(iw.withdrawn);
      const end = Number.isNaN(out) ? downEnd : out;
      const lo = Math.max(ins, vRange.a, cRange.a);
      const hi = Math.min(end, vRange.b, cRange.b);
      const row = { start: iw.inserted, end: Number.isNaN(out) ? null : iw.withdrawn, startMs: ins, registration, slot: text(iw.slot) };
      if (!(hi > lo)) {
        rows.push(Object.assign(row, { card: null, vu: null, clipped: false, result: 'nocard' }));
        continue;
      }
      const slot = iw.slot === 'Помощник' ? 'codriver' : 'driver';
      const card = minutesIn(cardIvs, lo, hi);
      const vu = minutesIn(vuIvs(slot), lo, hi);
      const diff = Math.abs(card.drive - vu.drive) > DRIVE_TOLERANCE || Math.abs(card.work - vu.work) > WORK_TOLERANCE;
      rows.push(Object.assign(row, { card, vu, clipped: lo > ins || hi < end, result: diff ? 'diff' : 'ok' }));
    }

    const covered = (t) => mine.some((iw) => {
      const ins = instant(iw.inserted);
      if (Number.isNaN(ins)) return false;
      const out = instant(iw.withdrawn);
      const end = Number.isNaN(out) ? vRange.b : out;
      return t >= ins - SLACK && t <= end + SLACK;
    });
    const want = plate(registration);
    for (const v of list(rec(C).vehicles)) {
      const first = instant(rec(v).first_use);
      if (!want || plate(v.registration) !== want || Number.isNaN(first) || first < vRange.a || first > vRange.b) continue;
      if (covered(first)) continue;
      rows.push({
        start: v.first_use, end: v.last_use || v.first_use, startMs: first, registration: text(v.registration), slot: '',
        card: null, vu: null, clipped: false, result: 'novu',
      });
    }
    return rows.sort((x, y) => y.startMs - x.startMs);
  }

  const RESULT = {
    ok: ['good', 'съвпада'],
    diff: ['bad', 'различие'],
    nocard: ['muted', 'извън общите данни'],
    novu: ['bad', 'няма я в ТУ'],
  };

  function pairCell(row, kind) {
    if (!row.card || !row.vu) return '';
    const differs = row.card[kind] !== row.vu[kind];
    return (differs ? '<b>' : '') + hm(row.card[kind]) + ' / ' + hm(row.vu[kind]) + (differs ? '</b>' : '');
  }

  function rowsTable(rows) {
    return R.table([
      {
        h: 'Поставена',
        cell: (r) => dt(r.start) + (r.clipped
          ? ' <span class="muted" title="сравнява се само времето, за което има данни и в двата файла">(част)</span>' : ''),
      },
      { h: 'Извадена', cell: (r) => (r.end ? dt(r.end) : '') },
      { h: 'Слот', cell: (r) => esc(r.slot) },
      { h: 'Шофиране карта / ТУ', num: true, cell: (r) => pairCell(r, 'drive') },
      { h: 'Работа карта / ТУ', num: true, cell: (r) => pairCell(r, 'work') },
      { h: 'Разположение карта / ТУ', num: true, cell: (r) => pairCell(r, 'avail') },
      { h: 'Резултат', cell: (r) => '<span class="xres ' + RESULT[r.result][0] + '" data-result="' + r.result + '">' + RESULT[r.result][1] + '</span>' },
    ], rows, 'Няма общи сесии.');
  }

  const INTRO = 'За всяко поставяне на картата в тахографа на МПС се сравняват записаните от картата и от бордовото устройство дейности. ' +
    'Различията означават неизправност, манипулация или карта, използвана в друг тахограф със същия регистрационен номер. ' +
    '„Няма я в ТУ“ означава, че картата е записала използване на това МПС, но в неговия тахограф няма такава сесия.';

  /** The cross-check tab of the shown summary against its partner entries. */
  function crossHtml(s, partners) {
    const ps = list(partners);
    if (!ps.length) return '<p class="empty">Няма отворени файлове за съпоставка.</p>';
    const card = s.kind === 'card';
    const parts = ps.map((p) => {
      const rows = card ? crossCompare(s, p.summary) : crossCompare(p.summary, s);
      const bad = rows.filter((r) => r.result !== 'ok' && r.result !== 'nocard').length;
      const who = card
        ? '🚚 ' + esc(text(rec(p.summary.overview).registration) || 'Бордово устройство')
        : '🪪 ' + esc(text(rec(p.summary.identity).name) || 'Шофьорска карта');
      return '<div class="xpart"><h3>' + who + ' — ' + esc(p.name) + (bad ? ' ' + R.badge('bad', bad + ' различия') : '') + '</h3>' +
        rowsTable(rows) + '</div>';
    });
    return '<p class="note">' + INTRO + '</p>' + parts.join('');
  }

  const api = { crossPartners, crossCompare, crossHtml, plate };
  root.KVCross = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
