/* Kestrelview page: time zone, local days and display formatters.
 *
 * Pure functions only (no DOM). The page loads this file as a plain script;
 * Node loads the same file with require() for the unit tests. */
(function (root) {
  'use strict';

  const TZS = [
    ['Europe/Sofia', 'българско време'],
    ['UTC', 'UTC (както в тахографа)'],
  ];
  const DEFAULT_TZ = 'Europe/Sofia';

  const ACT = {
    drive: { label: 'Шофиране', short: 'Шоф.', sym: '⊙', color: '#d1453b' },
    work: { label: 'Работа', short: 'Раб.', sym: '⚒', color: '#e8a33d' },
    avail: { label: 'Разположение', short: 'Разп.', sym: '⊠', color: '#3f8fd2' },
    rest: { label: 'Почивка', short: 'Поч.', sym: '⌂', color: '#49a86b' },
  };
  const ORDER = ['drive', 'work', 'avail', 'rest'];
  const NOCARD_COLOR = '#b9bec7';
  // Card-out time with nothing entered by hand: its recorded code says nothing,
  // and it counts as rest.
  const UNKNOWN = { label: 'Карта извън тахографа — неизвестна дейност', short: '?', sym: '?', color: '#dcc58f' };

  /** How a segment is drawn and named: its activity, or unknown card-out time. */
  function activityOf(seg) {
    if (seg && seg.unknown) return UNKNOWN;
    return ACT[seg && seg.type] || { label: (seg && seg.label) || '?', short: '?', sym: '?', color: NOCARD_COLOR };
  }

  /** The activity a segment counts as in totals: unknown card-out time is rest. */
  function countedType(seg) {
    return seg.unknown ? 'rest' : seg.type;
  }
  const WD = ['нд', 'пн', 'вт', 'ср', 'чт', 'пт', 'сб'];

  const MIN = 60000;
  const HOUR = 3600000;
  const DAY_MIN = 1440;
  const EUR_RATE = 1.95583;

  // ---- zone -------------------------------------------------------------

  let TZ = DEFAULT_TZ;
  const offsetCache = new Map(); // zone -> Map(utc hour -> minutes)
  const formatters = new Map(); // zone -> Intl.DateTimeFormat

  function zoneUsable(zone) {
    if (typeof zone !== 'string' || zone === '') return false;
    try {
      new Intl.DateTimeFormat('en-GB', { timeZone: zone });
      return true;
    } catch (e) {
      return false;
    }
  }

  /** Sets the display zone (no storage, no rendering). Unusable names fall back to Bulgarian time. */
  function setZone(zone) {
    TZ = zoneUsable(zone) ? zone : DEFAULT_TZ;
    return TZ;
  }
  function getZone() {
    return TZ;
  }
  function isUTC() {
    return TZ === 'UTC';
  }

  function formatterFor(zone) {
    let f = formatters.get(zone);
    if (!f) {
      f = new Intl.DateTimeFormat('en-GB', {
        timeZone: zone,
        calendar: 'gregory',
        hourCycle: 'h23',
        year: 'numeric',
        month: '2-digit',
        day: '2-digit',
        hour: '2-digit',
        minute: '2-digit',
      });
      formatters.set(zone, f);
    }
    return f;
  }

  /** Minutes to add to UTC in the display zone at the instant ms (cached per whole UTC hour). */
  function tzOffset(ms) {
    if (TZ === 'UTC') return 0;
    const h = Math.floor(ms / HOUR);
    let cache = offsetCache.get(TZ);
    if (!cache) {
      cache = new Map();
      offsetCache.set(TZ, cache);
    }
    const hit = cache.get(h);
    if (hit !== undefined) return hit;
    const at = h * HOUR;
    const p = {};
    for (const part of formatterFor(TZ).formatToParts(new Date(at))) p[part.type] = part.value;
    const asUTC = Date.UTC(+p.year, +p.month - 1, +p.day, +p.hour % 24, +p.minute);
    const off = Math.round((asUTC - at) / MIN);
    cache.set(h, off);
    return off;
  }

  function pad2(n) {
    return (n < 10 ? '0' : '') + n;
  }

  /** Local wall-clock parts of an instant in the display zone. */
  function wall(ms) {
    const d = new Date(ms + tzOffset(ms) * MIN);
    const year = d.getUTCFullYear();
    const month = d.getUTCMonth() + 1;
    const day = d.getUTCDate();
    const hour = d.getUTCHours();
    const minute = d.getUTCMinutes();
    return {
      year, month, day, hour, minute,
      date: year + '-' + pad2(month) + '-' + pad2(day),
      min: hour * 60 + minute,
    };
  }

  // ---- parsing ------------------------------------------------------------

  const ISO_RE = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?)?\s*(Z|UTC|[+-]\d{2}:?\d{2})?$/;

  /** Milliseconds of an ISO text (a missing zone counts as UTC, as in the summaries), or NaN. */
  function parseISO(text) {
    if (typeof text !== 'string') return NaN;
    const m = ISO_RE.exec(text.trim());
    if (!m) return NaN;
    const [, y, mo, d, hh, mi, ss, frac, zone] = m;
    const month = +mo;
    const day = +d;
    const hour = hh === undefined ? 0 : +hh;
    const minute = mi === undefined ? 0 : +mi;
    const second = ss === undefined ? 0 : +ss;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return NaN;
    let ms = Date.UTC(+y, month - 1, day, hour, minute, second);
    if (frac) ms += Math.floor(Number('0.' + frac) * 1000);
    if (new Date(Date.UTC(+y, month - 1, day)).getUTCDate() !== day) return NaN;
    if (zone && zone !== 'Z' && zone !== 'UTC') {
      const sign = zone[0] === '-' ? -1 : 1;
      const digits = zone.slice(1).replace(':', '');
      ms -= sign * (+digits.slice(0, 2) * 60 + +digits.slice(2)) * MIN;
    }
    return ms;
  }

  /** Milliseconds of UTC midnight of a YYYY-MM-DD date, or NaN. */
  function utcMidnight(date) {
    if (typeof date !== 'string' || !/^\d{4}-\d{2}-\d{2}/.test(date)) return NaN;
    return parseISO(date.slice(0, 10));
  }

  // ---- escaping and time formatters --------------------------------------

  const ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  function esc(v) {
    if (v === null || v === undefined) return '';
    return String(v).replace(/[&<>"']/g, (c) => ESC[c]);
  }

  /** DD.MM.YYYY HH:MM (or the date alone) in local time; unparsable texts come back escaped. */
  function dt(iso, withTime) {
    if (iso === null || iso === undefined || iso === '') return '';
    const ms = parseISO(iso);
    if (Number.isNaN(ms)) return esc(iso);
    const w = wall(ms);
    const date = pad2(w.day) + '.' + pad2(w.month) + '.' + w.year;
    return withTime === false ? date : date + ' ' + pad2(w.hour) + ':' + pad2(w.minute);
  }

  /** Local date YYYY-MM-DD of an instant text; '' when empty or unparsable. */
  function ldate(iso) {
    if (iso === null || iso === undefined || iso === '') return '';
    const ms = parseISO(iso);
    return Number.isNaN(ms) ? '' : wall(ms).date;
  }

  const EMBEDDED_UTC = /(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2})(?::\d{2})?Z?(?: UTC)?/g;
  /** The text escaped, with every embedded UTC time shown in local time. */
  function localTimes(text) {
    return String(text).replace(EMBEDDED_UTC, (all, date, time) => {
      const ms = parseISO(date + 'T' + time + 'Z');
      return Number.isNaN(ms) ? all : dt(date + 'T' + time + ':00Z');
    });
  }

  function locText(text) {
    return localTimes(esc(text));
  }

  /** A violation's text with local times, as HTML; the language script writes it in another language from the
   * violation's message and parameters. */
  function violationText(v) {
    const shown = localTimes(v && v.text !== undefined && v.text !== null ? v.text : '');
    const I18N = root.I18N;
    if (I18N && I18N.showViolation) I18N.showViolation(shown, v, localTimes);
    return esc(shown);
  }

  function tzLabel() {
    return TZ === 'UTC' ? 'UTC' : 'българско време';
  }

  /** DD.MM.YYYY from YYYY-MM-DD, by rearranging the parts. */
  function dDate(date) {
    const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(typeof date === 'string' ? date : '');
    return m ? m[3] + '.' + m[2] + '.' + m[1] : esc(date);
  }

  function weekday(date) {
    const ms = utcMidnight(date);
    return Number.isNaN(ms) ? '' : WD[new Date(ms).getUTCDay()];
  }

  // ---- durations and numbers ----------------------------------------------

  function hm(minutes) {
    if (minutes === null || minutes === undefined || minutes === '') return '';
    const n = Math.round(Number(minutes));
    if (!Number.isFinite(n)) return '';
    const a = Math.abs(n);
    return (n < 0 ? '-' : '') + Math.floor(a / 60) + ':' + pad2(a % 60);
  }

  function hhmm(minutes) {
    const n = Math.max(0, Math.round(Number(minutes) || 0));
    return pad2(Math.floor(n / 60)) + ':' + pad2(n % 60);
  }

  function signHm(minutes) {
    if (minutes === null || minutes === undefined) return '';
    const n = Number(minutes);
    if (!Number.isFinite(n)) return '';
    return (n < 0 ? '\u2212' : '+') + hm(Math.abs(n));
  }

  function dur(a, b) {
    if (!a || !b) return '';
    const ta = parseISO(a);
    const tb = parseISO(b);
    if (Number.isNaN(ta) || Number.isNaN(tb)) return '';
    const m = Math.round((tb - ta) / MIN);
    return m < 0 ? '' : hm(m);
  }

  const bgNumber = new Intl.NumberFormat('bg-BG');
  const bgMoney2 = new Intl.NumberFormat('bg-BG', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

  function grouped(value, fmt) {
    const n = typeof value === 'number' ? value : Number(value);
    return Number.isFinite(n) ? fmt.format(n) : esc(value);
  }

  function km(value) {
    if (value === null || value === undefined || value === '') return '';
    return grouped(value, bgNumber) + ' км';
  }
  function lv(amount) {
    if (amount === null || amount === undefined || amount === '') return '';
    return grouped(amount, bgNumber) + ' лв';
  }
  function eur(amount) {
    if (amount === null || amount === undefined || amount === '') return '';
    return grouped(amount, bgMoney2) + ' €';
  }
  /** An amount in leva in euro at the fixed rate, rounded to the cent (halves away from zero). */
  function toEuro(leva) {
    const x = leva / EUR_RATE;
    return Math.sign(x) * Math.round((Math.abs(x) + Number.EPSILON) * 100) / 100;
  }

  function cardTxt(card) {
    if (card === null || card === undefined || card === '') return '';
    if (typeof card !== 'object') return esc(card);
    if (!card.number) return '';
    const nation = card.nation;
    return esc(card.number) + (nation && nation !== '—' ? ' (' + esc(nation) + ')' : '');
  }

  function gps(pos) {
    if (!pos || typeof pos !== 'object') return '';
    const lat = Number(pos.lat);
    const lon = Number(pos.lon);
    if (pos.lat === null || pos.lon === null || !Number.isFinite(lat) || !Number.isFinite(lon)) return '';
    const la = lat.toFixed(5);
    const lo = lon.toFixed(5);
    const href = 'https://www.openstreetmap.org/?mlat=' + la + '&amp;mlon=' + lo + '#map=14/' + la + '/' + lo;
    return '<a href="' + href + '" target="_blank" rel="noopener">' + la + ', ' + lo + '</a>';
  }

  // ---- local days ----------------------------------------------------------

  /** The next local midnight after the instant ms whose wall clock is w. */
  function nextLocalMidnight(ms, w) {
    const wholeMinute = ms - (((ms % MIN) + MIN) % MIN);
    const naive = wholeMinute + (DAY_MIN - w.min) * MIN;
    // Across a summer-time change the local day is 23 or 25 hours long: move
    // the cut by the change so that it falls on the real local midnight.
    const moved = naive - (tzOffset(naive) - tzOffset(ms)) * MIN;
    return moved > ms && wall(moved).min === 0 ? moved : naive;
  }

  function totalsOf(segments, slot) {
    const t = { drive: 0, work: 0, avail: 0, rest: 0 };
    for (const s of segments) {
      const type = countedType(s);
      if (s.slot === slot && Object.prototype.hasOwnProperty.call(t, type)) t[type] += Number(s.minutes) || 0;
    }
    return t;
  }

  function sameActivity(a, b) {
    return a.slot === b.slot && a.type === b.type && !!a.card === !!b.card && !!a.team === !!b.team &&
      !!a.unknown === !!b.unknown;
  }

  /**
   * The UTC activity days re-sliced at local midnight of the display zone.
   * Per-day fields (distance, midnight odometer) come from the UTC day of the same date.
   */
  function localDays(days) {
    if (TZ === 'UTC' || !Array.isArray(days) || days.length === 0) return days;
    const utcByDate = new Map();
    for (const d of days) if (d && !utcByDate.has(d.date)) utcByDate.set(d.date, d);
    const local = new Map();
    const dayFor = (date) => {
      let ld = local.get(date);
      if (!ld) {
        const src = utcByDate.get(date);
        ld = Object.assign({}, src || {}, { date, segments: [], local: true });
        local.set(date, ld);
      }
      return ld;
    };
    for (const d of days) {
      const base = d ? utcMidnight(d.date) : NaN;
      if (Number.isNaN(base)) continue;
      for (const s of Array.isArray(d.segments) ? d.segments : []) {
        const endAbs = base + (Number(s.end) || 0) * MIN;
        let t = base + (Number(s.start) || 0) * MIN;
        while (t < endAbs) {
          const w = wall(t);
          const midnight = nextLocalMidnight(t, w);
          const pieceEnd = Math.min(endAbs, midnight);
          const len = Math.round((pieceEnd - t) / MIN);
          const start = w.min;
          let end = pieceEnd === midnight ? DAY_MIN : wall(pieceEnd).min;
          if (end < start) end = Math.min(DAY_MIN, start + len); // the repeated hour in autumn
          const ld = dayFor(w.date);
          let last = null;
          for (let i = ld.segments.length - 1; i >= 0; i--) {
            if (ld.segments[i].slot === s.slot) { last = ld.segments[i]; break; }
          }
          if (last && sameActivity(last, s) && last.end === start) {
            last.end = end;
            last.minutes += len;
          } else if (len > 0) {
            ld.segments.push(Object.assign({}, s, { start, end, minutes: len }));
          }
          t = pieceEnd;
        }
      }
    }
    const out = Array.from(local.values()).sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
    if (out.length > 1) {
      const tail = out[out.length - 1];
      if (!utcByDate.has(tail.date) && tail.segments.every((s) => countedType(s) === 'rest')) out.pop();
    }
    const withCodriver = days[0] && days[0].totals_codriver !== undefined;
    for (const ld of out) {
      ld.segments.sort((a, b) => (a.slot < b.slot ? -1 : a.slot > b.slot ? 1 : a.start - b.start));
      ld.totals = totalsOf(ld.segments, 'driver');
      if (withCodriver) ld.totals_codriver = totalsOf(ld.segments, 'codriver');
    }
    return out;
  }


  // ---- date fields ----------------------------------------------------------
  // A date is typed as the page's language writes it, whatever the browser's own locale:
  // DD.MM.YYYY in Bulgarian, DD/MM/YYYY in English. Either form, and YYYY-MM-DD, is read in both.

  function pageLang() {
    return root.I18N && root.I18N.lang === 'en' ? 'en' : 'bg';
  }

  /** YYYY-MM-DD as the date field of the page's language shows it. */
  function fieldDate(date) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(typeof date === 'string' ? date : '');
    if (!m) return '';
    return pageLang() === 'en' ? m[3] + '/' + m[2] + '/' + m[1] : m[3] + '.' + m[2] + '.' + m[1];
  }

  /** A typed date as YYYY-MM-DD; '' for an empty field; null when it is no calendar date. */
  function parseFieldDate(text) {
    const t = typeof text === 'string' ? text.trim() : '';
    if (t === '') return '';
    let m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t);
    let y;
    let mo;
    let d;
    if (m) [y, mo, d] = [m[1], m[2], m[3]];
    else if ((m = /^(\d{1,2})[./-](\d{1,2})[./-](\d{4})$/.exec(t))) [d, mo, y] = [m[1], m[2], m[3]];
    else return null;
    const date = y + '-' + pad2(Number(mo)) + '-' + pad2(Number(d));
    const ms = Date.parse(date + 'T00:00:00Z');
    return Number.isNaN(ms) || new Date(ms).toISOString().slice(0, 10) !== date ? null : date;
  }

  /** A text field for a date (YYYY-MM-DD or ''); attrs is more HTML for the element. */
  function dateFieldHtml(id, date, attrs) {
    return '<input type="text" class="datefld" id="' + esc(id) + '" inputmode="numeric" autocomplete="off" size="10" maxlength="10"' +
      ' placeholder="дд.мм.гггг" value="' + esc(fieldDate(date)) + '"' + (attrs || '') + '>';
  }

  const api = {
    TZS, DEFAULT_TZ, ACT, ORDER, NOCARD_COLOR, UNKNOWN, WD, activityOf, countedType,
    setZone, getZone, isUTC, tzOffset, wall, parseISO, utcMidnight,
    esc, dt, ldate, locText, violationText, tzLabel, dDate, weekday,
    hm, hhmm, signHm, dur, km, lv, eur, toEuro, cardTxt, gps,
    localDays, totalsOf, pad2, fieldDate, parseFieldDate, dateFieldHtml,
  };
  root.KVFormat = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
