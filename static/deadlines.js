/* Kestrelview page: the deadlines card.
 *
 * Download intervals counted in days with activity (a card must be downloaded
 * within 28 such days, a vehicle unit within 90), the next download, card
 * validity and calibration. Pure functions: the open summaries and "now" are
 * passed in, so the page and the Node unit tests run the same code. */
(function (root) {
  'use strict';

  const V = root.KVValues || (typeof require === 'function' ? require('./values.js') : null);
  const F = root.KVFormat || (typeof require === 'function' ? require('./format.js') : null);
  const M = root.KVMerge || (typeof require === 'function' ? require('./merge.js') : null);
  const { list, rec, text, datePart } = V;
  const { dt, dDate, utcMidnight, wall } = F;

  const DAY = 86400000;
  const CARD_MAX = 28;
  const VU_MAX = 90;

  function daysBetween(a, b) {
    return Math.round((utcMidnight(b) - utcMidnight(a)) / DAY);
  }
  function addDays(date, n) {
    return new Date(utcMidnight(date) + n * DAY).toISOString().slice(0, 10);
  }

  // ---- days with activity ------------------------------------------------------

  /** A day counts when the card was in a tachograph or something other than rest was recorded;
   *  rest entered by hand for time away from the vehicle does not make a day active, nor does
   *  card-out time whose activity is unknown. */
  function isActiveDay(day) {
    const d = rec(day);
    const segs = list(d.segments);
    if (segs.length) return segs.some((s) => s && (s.card || (!s.unknown && s.type !== 'rest')));
    const t = rec(d.totals);
    return (Number(t.drive) || 0) + (Number(t.work) || 0) + (Number(t.avail) || 0) > 0;
  }

  /**
   * The days between two downloads: n active days after prev's date up to cur's date, cal calendar
   * days, unknown days before the file starts, idle days without activity. null when either date is
   * missing.
   */
  function count(s, prev, cur) {
    const a = datePart(prev);
    const b = datePart(cur);
    if (!a || !b) return null;
    const days = list(rec(s).days);
    let n = 0;
    for (const d of days) {
      const date = text(rec(d).date);
      if (date > a && date <= b && isActiveDay(d)) n++;
    }
    const cal = daysBetween(a, b);
    let unknown = 0;
    if (days.length) {
      const first = text(rec(days[0]).date);
      unknown = first ? Math.min(Math.max(daysBetween(a, first) - 1, 0), Math.max(cal, 0)) : 0;
    }
    const idle = Math.max(cal - unknown - n, 0);
    return { n, cal, unknown, idle, partial: unknown > 0, a, b };
  }

  function verdict(c, max) {
    if (c.n > max) return 'bad';
    if (c.partial && c.cal > max) return 'warn';
    return 'ok';
  }

  function firstDate(s) {
    const days = list(rec(s).days);
    return days.length ? text(rec(days[0]).date) : '';
  }

  function singleInterval(s, label, prev, end, max) {
    const c = count(s, prev, end);
    if (!c || c.cal < 0) return null;
    let t = dt(prev, false) + ' → ' + dt(end, false) + ': ' + c.n + ' дни с дейност (макс. ' + max + ')';
    if (c.idle > 0) t += '; ' + c.idle + ' дни без карта в тахографа не се броят';
    if (c.n > max) t += ' — закъсняло с ' + (c.n - max) + ' дни';
    if (c.partial && c.cal > max) t += ' — файлът започва от ' + dDate(firstDate(s)) + ', дните преди това не могат да се проверят';
    return { item: { label, state: verdict(c, max), text: t }, used: c.n };
  }

  function mergedIntervals(s, label, max) {
    const seen = new Set();
    let worst = 0;
    let idle = 0;
    let counted = 0;
    const late = [];
    for (const f of list(rec(s.merge).files)) {
      const prev = text(rec(f).prev_download);
      const down = text(rec(f).download);
      if (!prev || !down || seen.has(prev)) continue;
      seen.add(prev);
      const c = count(s, prev, down);
      if (!c || c.cal < 0) continue;
      counted++;
      worst = Math.max(worst, c.n);
      idle += c.idle;
      if (c.n > max) late.push(dt(prev, false) + ' → ' + dt(down, false) + ': ' + c.n + ' дни с дейност');
    }
    if (!counted) return null;
    let t = late.length
      ? late.length + ' закъснели (макс. ' + max + ' дни с дейност): ' + late.join('; ')
      : 'всички в срок (най-много ' + worst + ' дни с дейност, макс. ' + max + ')';
    if (idle > 0) t += '; ' + idle + ' дни без дейност не се броят';
    return { label, state: late.length ? 'bad' : 'ok', text: t };
  }

  /** A dated item: its state follows the days left until the due date (a YYYY-MM-DD date). */
  function dueItem(label, due, window, today, note) {
    const left = daysBetween(today, due);
    const state = left < 0 ? 'bad' : left <= window ? 'warn' : 'ok';
    const t = left < 0 ? 'изтекъл преди ' + -left + ' дни' : left === 0 ? 'днес' : 'след ' + left + ' дни';
    const item = { label, state, due, text: t };
    if (note) item.note = note;
    return item;
  }

  function cardItems(s, today, withDue) {
    const id = rec(s.identity);
    const days = list(s.days);
    const lastDate = days.length ? text(rec(days[days.length - 1]).date) : '';
    const end = lastDate ? lastDate + 'T12:00:00Z' : '';
    const items = [];
    let used = 0;
    if (s.merge && typeof s.merge === 'object') {
      const m = mergedIntervals(s, 'Интервали между изтеглянията на картата', CARD_MAX);
      if (m) items.push(m);
    } else {
      const one = singleInterval(s, 'Интервал между изтеглянията на картата', id.last_card_download, end, CARD_MAX);
      if (one) {
        items.push(one.item);
        used = one.used;
      }
    }
    if (!withDue) return items;
    if (lastDate) {
      items.push(dueItem('Следващо изтегляне на картата (28 дни с дейност)', addDays(lastDate, CARD_MAX - used), 7, today,
        used > 0 ? 'вече ' + used + ' дни с дейност; дните без дейност отместват срока' : ''));
    }
    const expiry = datePart(id.card_expiry_date);
    if (expiry) items.push(dueItem('Валидност на картата', expiry, 60, today, 'Подновяване поне 15 работни дни преди изтичане'));
    return items;
  }

  function vuItems(s, today, withDue) {
    const o = rec(s.overview);
    const items = [];
    if (s.merge && typeof s.merge === 'object') {
      const m = mergedIntervals(s, 'Интервали между изтеглянията на ТУ', VU_MAX);
      if (m) items.push(m);
    } else {
      const one = singleInterval(s, 'Интервал между изтеглянията на ТУ', o.last_download_time, o.current_time, VU_MAX);
      if (one) items.push(one.item);
    }
    const now = datePart(o.current_time);
    if (withDue && now) items.push(dueItem('Следващо изтегляне на ТУ (90 дни)', addDays(now, VU_MAX), 14, today));
    const cals = list(rec(s.technical).calibrations).filter((c) => {
      const next = text(rec(c).next_calibration);
      return next !== '' && next < '2099' && datePart(next) !== '';
    });
    if (cals.length) {
      const next = cals[cals.length - 1].next_calibration;
      if (withDue) items.push(dueItem('Следваща проверка (калибриране) на тахографа', datePart(next), 30, today));
      const downloaded = text(o.current_time);
      if (downloaded && next < downloaded) {
        items.push({
          label: 'Калибриране към момента на изтеглянето', state: 'bad',
          text: 'вече изтекло (срок ' + dDate(datePart(next)) + ', изтеглено ' + dt(downloaded, false) + ')',
        });
      }
    }
    return items;
  }

  /**
   * The deadline items of a summary. opts: {summaries: every open summary (to find a newer download of
   * the same card or vehicle, which holds the current deadlines), now: milliseconds of "today"}.
   */
  function deadlineItems(s, opts) {
    if (!s) return [];
    const o = opts || {};
    const today = wall(o.now === undefined ? Date.now() : o.now).date;
    const withDue = !M.newerOpen(s, o.summaries);
    return s.kind === 'card' ? cardItems(s, today, withDue) : vuItems(s, today, withDue);
  }

  const ICON = { ok: '✔', warn: '△', bad: '✖' };

  function itemHtml(it) {
    let right;
    // Texts are built from our own words, numbers and dates that dt/dDate already escaped.
    if (it.due) right = 'до <b>' + dDate(it.due) + '</b> — ' + it.text;
    else right = it.text;
    if (it.note) right += ' <span class="muted">(' + it.note + ')</span>';
    return '<li class="dl ' + it.state + '"><span class="dlabel"><span class="dlicon">' + ICON[it.state] + '</span> ' + it.label +
      '</span><span class="dval">' + right + '</span></li>';
  }

  /** The deadlines card; empty when there is nothing to show. */
  function deadlinesHtml(s, opts) {
    const items = deadlineItems(s, opts);
    if (!items.length) return '';
    const newer = M.newerOpen(s, (opts || {}).summaries)
      ? ' <span class="muted">(отворен е по-нов файл от същата карта/МПС — текущите срокове са в него)</span>'
      : '';
    return '<section class="card deadlines"><div class="dtitle"><b>Срокове</b>' + newer + '</div><ul class="dlist">' +
      items.map(itemHtml).join('') + '</ul></section>';
  }

  const api = { CARD_MAX, VU_MAX, addDays, daysBetween, dueItem, isActiveDay, count, verdict, deadlineItems, deadlinesHtml };
  root.KVDeadlines = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
