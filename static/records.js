/* Kestrelview page: the record tabs of a report.
 *
 * Vehicles used, card insertions, places, events and faults, controls and
 * company locks, over-speeding and clock adjustments, technical data and
 * calibrations, detailed speed with its chart, and the second-generation
 * records. One function per tab returns its HTML; nothing here touches the
 * DOM, so the page and the Node unit tests run the same code.
 *
 * Long lists are shown a page of PAGE rows at a time: a browser lays out a
 * table of thousands of rows in seconds, a page of them at once. The page
 * numbers live in the caller's `pages` object, keyed by list. */
(function (root) {
  'use strict';

  const V = root.KVValues || (typeof require === 'function' ? require('./values.js') : null);
  const F = root.KVFormat || (typeof require === 'function' ? require('./format.js') : null);
  const R = root.KVReport || (typeof require === 'function' ? require('./report.js') : null);
  const { list, rec, present } = V;
  const { esc, dt, dur, km, cardTxt, gps, parseISO, pad2 } = F;

  const PAGE = 200;

  function isVu(v) {
    return rec(v).kind !== 'card';
  }

  // ---- codes, numbers and small cells -------------------------------------------

  /** An event or fault code as 0x.. in upper-case hexadecimal, at least two digits; '' when it is no code. */
  function codeHex(code) {
    const n = typeof code === 'number' ? code : present(code) ? Number(code) : NaN;
    if (!Number.isInteger(n) || n < 0) return '';
    return '0x' + n.toString(16).toUpperCase().padStart(2, '0');
  }

  /** The name of an event or fault with its code, muted, in parentheses. */
  function kindCell(r) {
    const hex = codeHex(r.code);
    return esc(r.name) + (hex ? ' <span class="muted">(' + hex + ')</span>' : '');
  }

  /** Cards one per line. */
  function cardsCell(cards) {
    return list(cards).map(cardTxt).filter((t) => t !== '').join('<br>');
  }

  function countryCell(p) {
    return esc(p.country) + (present(p.region) ? ' / регион ' + esc(p.region) : '');
  }

  /** Two values joined by sep; empty when both are empty. */
  function pair(a, b, sep) {
    return a === '' && b === '' ? '' : a + sep + b;
  }

  /** A value with a second, muted line. */
  function twoLines(first, second) {
    return esc(first) + (present(second) ? '<br><span class="muted">' + esc(second) + '</span>' : '');
  }

  /** Sum of the distances that are known; null when none is. */
  function distanceSum(vehicles) {
    let sum = null;
    for (const r of list(vehicles)) {
      const d = rec(r).distance;
      if (typeof d === 'number' && Number.isFinite(d)) sum = (sum || 0) + d;
    }
    return sum;
  }

  /** Largest and rounded mean speed of a block; nulls when it holds no number. */
  function speedStats(speeds) {
    let max = null;
    let sum = 0;
    let n = 0;
    for (const s of list(speeds)) {
      if (typeof s !== 'number' || !Number.isFinite(s)) continue;
      if (max === null || s > max) max = s;
      sum += s;
      n++;
    }
    return { max, mean: n ? Math.round(sum / n) : null };
  }

  // ---- pages of long lists ----------------------------------------------------------

  /** The rows of page `page` (clamped) of a list: {rows, page, pages, first, total}. */
  function pageOf(rows, page, size) {
    size = size || PAGE;
    const total = rows.length;
    const pages = Math.max(1, Math.ceil(total / size));
    let p = Math.floor(Number(page) || 0);
    if (p < 0) p = 0;
    if (p > pages - 1) p = pages - 1;
    return { rows: rows.slice(p * size, (p + 1) * size), page: p, pages, first: p * size, total };
  }

  const grouping = new Intl.NumberFormat('bg-BG');

  /** Pager of a list: previous, a page choice (labelled by the rows' times when given) and next. */
  function pagerHtml(id, pg, rows, timeOf) {
    if (pg.pages <= 1) return '';
    const label = (p) => {
      const a = p * PAGE;
      const b = Math.min(pg.total, a + PAGE);
      if (timeOf) {
        let early = String(timeOf(rows[a]) || '');
        let late = String(timeOf(rows[b - 1]) || '');
        if (early > late) [early, late] = [late, early];
        if (early || late) return early === late ? dt(early) : dt(early) + ' – ' + dt(late);
      }
      return grouping.format(a + 1) + '–' + grouping.format(b);
    };
    let options = '';
    for (let p = 0; p < pg.pages; p++) {
      options += '<option value="' + p + '"' + (p === pg.page ? ' selected' : '') + '>' + label(p) + '</option>';
    }
    const btn = (cls, to, text, aria, off) => '<button type="button" class="rpbtn ' + cls + '" data-rpage="' + esc(id) + '" data-page="' + to + '"' +
      (off ? ' disabled' : '') + ' aria-label="' + aria + '" title="' + aria + '">' + text + '</button>';
    return '<div class="rpager">' + btn('prev', pg.page - 1, '‹', 'Предишни', pg.page === 0) +
      '<select class="rpsel" data-rpage="' + esc(id) + '" aria-label="Страница">' + options + '</select>' +
      btn('next', pg.page + 1, '›', 'Следващи', pg.page >= pg.pages - 1) +
      '<span class="rpcount">' + grouping.format(pg.first + 1) + '–' + grouping.format(pg.first + pg.rows.length) + ' / ' +
      grouping.format(pg.total) + '</span></div>';
  }

  /** A list as a table, a page at a time, inside a block that names the list. */
  function listTable(id, columns, rows, opts, timeOf) {
    const all = list(rows);
    const pg = pageOf(all, rec(rec(opts).pages)[id]);
    return '<div class="rlist" data-list="' + esc(id) + '">' + pagerHtml(id, pg, all, timeOf) + R.table(columns, pg.rows) + '</div>';
  }

  function heading(text) {
    return '<h3 class="rhead">' + text + '</h3>';
  }

  /** Label and value pairs; pairs with an empty value are left out; none at all reads "Няма записи.". */
  function pairsHtml(pairs) {
    const shown = pairs.filter(([, value]) => value !== '');
    if (!shown.length) return '<p class="empty">Няма записи.</p>';
    return '<dl class="ident rident">' + shown.map(([k, value]) => '<div><dt>' + k + '</dt><dd>' + value + '</dd></div>').join('') + '</dl>';
  }

  const byKey = (key) => (r) => rec(r)[key];

  /** Text that does not break across lines. */
  function nowrap(html) {
    return html === '' ? '' : '<span class="rt">' + html + '</span>';
  }

  /** A local date and time that does not break across lines. */
  function when(iso, withTime) {
    return nowrap(dt(iso, withTime));
  }

  // ---- tabs -----------------------------------------------------------------------------

  function vehicles(v, opts) {
    const rows = list(v.vehicles);
    const sum = distanceSum(rows);
    const total = sum === null ? '' : '<p class="rsum"><b>Изминати: </b>' + km(sum) + '</p>';
    return total + listTable('vehicles', [
      { h: 'Рег. номер', cell: (r) => esc(r.registration) },
      { h: 'Първа употреба', cell: (r) => when(r.first_use) },
      { h: 'Последна употреба', cell: (r) => when(r.last_use) },
      { h: 'Одометър начало', num: true, cell: (r) => km(r.odometer_begin) },
      { h: 'Одометър край', num: true, cell: (r) => km(r.odometer_end) },
      { h: 'Изминати', num: true, cell: (r) => km(r.distance) },
      { h: 'VIN', cell: (r) => esc(r.vin) },
    ], rows, opts, byKey('first_use'));
  }

  function cards(v, opts) {
    return listTable('cards', [
      { h: 'Водач', cell: (r) => esc(r.name) },
      { h: 'Карта', cell: (r) => cardTxt(r.card) },
      { h: 'Слот', cell: (r) => esc(r.slot) },
      { h: 'Поставена', cell: (r) => when(r.inserted) },
      { h: 'Извадена', cell: (r) => when(r.withdrawn) },
      { h: 'Времетраене', num: true, cell: (r) => dur(r.inserted, r.withdrawn) },
      { h: 'Одом. при поставяне', num: true, cell: (r) => km(r.odometer_in) },
      { h: 'Одом. при изваждане', num: true, cell: (r) => km(r.odometer_out) },
      { h: 'Предишно ПС', cell: (r) => esc(r.previous_vehicle) },
      { h: 'Ръчно въвеждане', cell: (r) => (r.manual_input ? 'да' : '') },
    ], v.card_iw, opts, byKey('inserted'));
  }

  function places(v, opts) {
    const cols = [
      { h: 'Време', cell: (r) => when(r.time) },
      { h: 'Тип', cell: (r) => (r.is_begin ? '▶' : '■') + ' ' + esc(r.entry) },
      { h: 'Държава', cell: countryCell },
      { h: 'Одометър', num: true, cell: (r) => km(r.odometer) },
    ];
    if (isVu(v)) cols.push({ h: 'Карта', cell: (r) => cardTxt(r.card) });
    cols.push({ h: 'GPS', cell: (r) => gps(r.gps) });
    return listTable('places', cols, v.places, opts, byKey('time'));
  }

  function eventColumns(v) {
    const cols = [
      { h: 'Начало', cell: (r) => when(r.begin) },
      { h: 'Край', cell: (r) => when(r.end) },
      { h: 'Продълж.', num: true, cell: (r) => dur(r.begin, r.end) },
      { h: 'Вид', cell: kindCell },
    ];
    if (!isVu(v)) {
      cols.push({ h: 'Превозно средство', cell: (r) => esc(r.vehicle) });
    } else {
      cols.push(
        { h: 'Причина за запис', cell: (r) => esc(r.purpose) },
        { h: 'Подобни', num: true, cell: (r) => esc(r.similar) },
        { h: 'Карти', cell: (r) => cardsCell(r.cards) },
      );
    }
    return cols;
  }

  function events(v, opts) {
    return listTable('events', eventColumns(v), v.events, opts, byKey('begin'));
  }

  function faults(v, opts) {
    return listTable('faults', eventColumns(v), v.faults, opts, byKey('begin'));
  }

  function controls(v, opts) {
    const vu = isVu(v);
    const cols = [
      { h: 'Време', cell: (r) => when(r.time) },
      { h: 'Вид контрол', cell: (r) => esc(r.type) },
      { h: 'Контролна карта', cell: (r) => cardTxt(r.card) },
    ];
    if (!vu) cols.push({ h: 'Превозно средство', cell: (r) => esc(r.vehicle) });
    cols.push({ h: 'Изтеглен период', cell: (r) => (present(r.period_begin) ? when(r.period_begin) + ' – ' + when(r.period_end) : '') });
    const o = rec(v.overview);
    let html = listTable('controls', cols, vu ? o.controls : v.controls, opts, byKey('time'));
    if (vu) {
      html += heading('Фирмени заключвания') + listTable('company_locks', [
        { h: 'Заключено', cell: (r) => when(r.lock_in) },
        { h: 'Отключено', cell: (r) => (present(r.lock_out) ? when(r.lock_out) : '<b>активно</b>') },
        { h: 'Фирма', cell: (r) => esc(r.company) },
        { h: 'Адрес', cell: (r) => esc(r.address) },
        { h: 'Фирмена карта', cell: (r) => cardTxt(r.card) },
      ], o.company_locks, opts, byKey('lock_in'));
    }
    return html;
  }

  function overspeed(v, opts) {
    let html = '';
    const c = v.overspeed_control;
    if (c && typeof c === 'object' && !Array.isArray(c)) {
      html += '<p class="rsum">Последен контрол на превишаването: <b>' + dt(c.last_overspeed_control_time) +
        '</b> · Първо превишаване след него: <b>' + dt(c.first_overspeed_since) + '</b> · Брой: <b>' +
        esc(c.number_of_overspeed_since) + '</b></p>';
    }
    html += listTable('overspeed', [
      { h: 'Начало', cell: (r) => when(r.begin) },
      { h: 'Край', cell: (r) => when(r.end) },
      { h: 'Продълж.', num: true, cell: (r) => dur(r.begin, r.end) },
      { h: 'Макс. км/ч', num: true, cell: (r) => esc(r.max_speed) },
      { h: 'Средна км/ч', num: true, cell: (r) => esc(r.avg_speed) },
      { h: 'Причина за запис', cell: (r) => esc(r.purpose) },
      { h: 'Подобни', num: true, cell: (r) => esc(r.similar) },
      { h: 'Карта', cell: (r) => cardsCell(r.cards) },
    ], v.overspeed, opts, byKey('begin'));
    html += heading('Корекции на часовника') + listTable('time_adjustments', [
      { h: 'Старо време', cell: (r) => when(r.old) },
      { h: 'Ново време', cell: (r) => when(r.new) },
      { h: 'Сервиз', cell: (r) => esc(r.workshop) },
      { h: 'Карта', cell: (r) => cardTxt(r.card) },
    ], v.time_adjustments, opts, byKey('new'));
    return html;
  }

  function technical(v, opts) {
    const t = rec(v.technical);
    const id = rec(t.identification);
    const sensor = rec(t.sensor);
    let html = heading('Бордово устройство') + pairsHtml([
      ['Производител', esc(id.manufacturer)],
      ['Адрес', esc(id.address)],
      ['Каталожен №', esc(id.part_number)],
      ['Сериен №', esc(id.serial_number)],
      ['Софтуер', esc(id.software_version)],
      ['Инсталиран софтуер', dt(id.software_installed, false)],
      ['Произведено', dt(id.manufacturing_date, false)],
      ['Одобрение', esc(id.approval_number)],
      ['Версия на картата', esc(id.digital_map_version)],
    ]);
    html += heading('Датчик за движение') + pairsHtml([
      ['Сериен №', esc(sensor.serial_number)],
      ['Одобрение', esc(sensor.approval_number)],
      ['Сдвояване', dt(sensor.pairing_date)],
    ]);
    html += heading('Калибрирания') + listTable('calibrations', [
      { h: 'Цел', cell: (r) => esc(r.purpose) },
      { h: 'Сервиз', cell: (r) => twoLines(r.workshop, r.address) },
      { h: 'Карта', cell: (r) => cardTxt(r.card) },
      { h: 'Рег. номер / VIN', cell: (r) => twoLines(r.registration, r.vin) },
      { h: 'w / k / l', cell: (r) => (present(r.w) || present(r.k) || present(r.l) ? nowrap(esc(r.w) + ' / ' + esc(r.k) + ' / ' + esc(r.l)) : '') },
      { h: 'Гуми', cell: (r) => esc(r.tyre) },
      { h: 'Огранич. км/ч', num: true, cell: (r) => esc(r.speed) },
      { h: 'Одометър стар → нов', num: true, cell: (r) => pair(nowrap(km(r.old_odometer)), nowrap(km(r.new_odometer)), ' → ') },
      { h: 'Време стар → нов', cell: (r) => pair(when(r.old_time), when(r.new_time), ' → ') },
      { h: 'Следващо калибр.', cell: (r) => when(r.next_calibration, false) },
    ], t.calibrations, opts);
    return html;
  }

  // ---- detailed speed ------------------------------------------------------------------

  /**
   * The speed samples of the blocks (one per second from each block's begin)
   * reduced to `n` equal time buckets over the blocks' span: per bucket the
   * least, largest and mean speed, or null where nothing was recorded.
   */
  function speedBuckets(blocks, n) {
    const parsed = [];
    let t0 = Infinity;
    let t1 = -Infinity;
    for (const b of list(blocks)) {
      const at = parseISO(rec(b).begin);
      const speeds = list(rec(b).speeds);
      if (Number.isNaN(at) || !speeds.length) continue;
      parsed.push([at, speeds]);
      if (at < t0) t0 = at;
      if (at + speeds.length * 1000 > t1) t1 = at + speeds.length * 1000;
    }
    if (!parsed.length || !(n > 0)) return { t0: null, t1: null, step: 0, buckets: [] };
    const step = (t1 - t0) / n;
    const acc = new Array(n).fill(null);
    for (const [at, speeds] of parsed) {
      for (let i = 0; i < speeds.length; i++) {
        const s = speeds[i];
        if (typeof s !== 'number' || !Number.isFinite(s)) continue;
        const k = Math.min(n - 1, Math.floor((at + i * 1000 - t0) / step));
        const a = acc[k];
        if (a === null) acc[k] = { min: s, max: s, sum: s, count: 1 };
        else {
          if (s < a.min) a.min = s;
          if (s > a.max) a.max = s;
          a.sum += s;
          a.count++;
        }
      }
    }
    const buckets = acc.map((a) => (a === null ? null : { min: a.min, max: a.max, mean: a.sum / a.count }));
    return { t0, t1, step, buckets };
  }

  const TICK_STEPS = [10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800]
    .map((s) => s * 1000);

  /** Tick instants at whole local steps inside [t0, t1], at most `most` of them. */
  function timeTicks(t0, t1, most) {
    const span = t1 - t0;
    const step = TICK_STEPS.find((s) => span / s <= most) || TICK_STEPS[TICK_STEPS.length - 1];
    const off = F.tzOffset(t0) * 60000;
    const ticks = [];
    for (let local = Math.ceil((t0 + off) / step) * step; local - off <= t1; local += step) ticks.push(local - off);
    return { step, ticks };
  }

  function tickLabel(ms, step, spansDays) {
    const w = F.wall(ms);
    const time = pad2(w.hour) + ':' + pad2(w.minute);
    if (step >= 86400000) return pad2(w.day) + '.' + pad2(w.month);
    return spansDays && w.min === 0 ? pad2(w.day) + '.' + pad2(w.month) : time;
  }

  /** The speed limit of the unit: the authorised speed of its latest calibration, or null. */
  function speedLimit(v) {
    let best = null;
    for (const c of list(rec(v.technical).calibrations)) {
      const s = rec(c).speed;
      if (typeof s !== 'number' || !(s > 0)) continue;
      const when = String(rec(c).new_time || '');
      if (best === null || when >= best.when) best = { speed: s, when };
    }
    return best ? best.speed : null;
  }

  const CW = 1000;
  const CH = 190;
  const PAD = { l: 34, r: 20, t: 10, b: 22 };

  /** Transparent strips over the chart whose hints give the time, the largest and the mean speed below them. */
  function hoverZones(red, x) {
    const bs = red.buckets;
    const per = Math.max(1, Math.ceil(bs.length / 100), Math.ceil(1000 / red.step));
    const secs = per * red.step < 60000;
    const clock = (ms) => {
      const w = F.wall(ms);
      return pad2(w.hour) + ':' + pad2(w.minute) + (secs ? ':' + pad2(Math.floor(ms / 1000) % 60) : '');
    };
    let out = '';
    for (let a = 0; a < bs.length; a += per) {
      const b = Math.min(bs.length, a + per);
      let max = -Infinity;
      let sum = 0;
      let n = 0;
      for (let k = a; k < b; k++) {
        if (!bs[k]) continue;
        if (bs[k].max > max) max = bs[k].max;
        sum += bs[k].mean;
        n++;
      }
      if (!n) continue;
      const from = red.t0 + a * red.step;
      const to = red.t0 + b * red.step;
      const hint = dt(new Date(from).toISOString(), false) + ' ' + clock(from) + '–' + clock(to) + ' · Макс. ' + max +
        ' · Средна ' + Math.round(sum / n);
      out += '<rect class="sphover" x="' + (Number(x(a)) - 1).toFixed(1) + '" y="' + PAD.t + '" width="' + ((b - a) * 2) +
        '" height="' + (CH - PAD.t - PAD.b) + '"><title>' + hint + '</title></rect>';
    }
    return out;
  }

  /** Speed over time of the blocks as an inline SVG: the range of each bucket, its mean and the limit. */
  function speedChart(blocks, limit) {
    const w = CW - PAD.l - PAD.r;
    const h = CH - PAD.t - PAD.b;
    const red = speedBuckets(blocks, w / 2);
    if (!red.buckets.length) return '';
    let top = limit || 0;
    for (const b of red.buckets) if (b && b.max > top) top = b.max;
    const grid = top > 120 ? 40 : 20;
    top = Math.max(grid, Math.ceil(top / grid) * grid);
    const x = (i) => (PAD.l + (i + 0.5) * 2).toFixed(1);
    const y = (s) => (PAD.t + h - (s / top) * h).toFixed(1);

    let body = '';
    for (let s = 0; s <= top; s += grid) {
      body += '<line class="spgrid" x1="' + PAD.l + '" x2="' + (CW - PAD.r) + '" y1="' + y(s) + '" y2="' + y(s) + '"/>' +
        '<text class="spy" x="' + (PAD.l - 4) + '" y="' + (Number(y(s)) + 3.5) + '">' + s + '</text>';
    }
    const { step, ticks } = timeTicks(red.t0, red.t1, 8);
    const spansDays = F.ldate(new Date(red.t0).toISOString()) !== F.ldate(new Date(red.t1).toISOString());
    for (const t of ticks) {
      const tx = (PAD.l + ((t - red.t0) / (red.t1 - red.t0)) * w).toFixed(1);
      body += '<line class="sptick" x1="' + tx + '" x2="' + tx + '" y1="' + PAD.t + '" y2="' + (PAD.t + h + 3) + '"/>' +
        '<text class="spx" x="' + tx + '" y="' + (CH - 6) + '">' + tickLabel(t, step, spansDays) + '</text>';
    }

    // Runs of buckets with data: the range as a band, the mean as a line.
    let band = '';
    let mean = '';
    const bs = red.buckets;
    for (let i = 0; i < bs.length;) {
      if (!bs[i]) {
        i++;
        continue;
      }
      let j = i;
      while (j < bs.length && bs[j]) j++;
      const upper = [];
      const lower = [];
      const line = [];
      for (let k = i; k < j; k++) {
        upper.push(x(k) + ',' + y(bs[k].max));
        lower.push(x(k) + ',' + y(bs[k].min));
        line.push(x(k) + ',' + y(bs[k].mean));
      }
      if (j - i === 1) {
        const x0 = (Number(x(i)) - 1).toFixed(1);
        const x1 = (Number(x(i)) + 1).toFixed(1);
        band += 'M' + x0 + ',' + y(bs[i].max) + 'L' + x1 + ',' + y(bs[i].max) + 'L' + x1 + ',' + y(bs[i].min) + 'L' + x0 + ',' + y(bs[i].min) + 'Z';
        line.unshift(x0 + ',' + y(bs[i].mean));
        line.push(x1 + ',' + y(bs[i].mean));
      } else {
        band += 'M' + upper.join('L') + 'L' + lower.reverse().join('L') + 'Z';
      }
      mean += 'M' + line.join('L');
      i = j;
    }
    body += '<path class="spband" d="' + band + '"/><path class="spmean" d="' + mean + '"/>' + hoverZones(red, x);
    if (limit > 0) {
      body += '<line class="splimit" x1="' + PAD.l + '" x2="' + (CW - PAD.r) + '" y1="' + y(limit) + '" y2="' + y(limit) + '">' +
        '<title>Огранич. км/ч: ' + esc(limit) + '</title></line>';
    }
    body += '<line class="spaxis" x1="' + PAD.l + '" x2="' + (CW - PAD.r) + '" y1="' + y(0) + '" y2="' + y(0) + '"/>';
    return '<figure class="spchart"><svg viewBox="0 0 ' + CW + ' ' + CH + '" role="img" aria-label="Подробна скорост (км/ч): ' +
      dt(new Date(red.t0).toISOString()) + ' – ' + dt(new Date(red.t1).toISOString()) + '">' + body + '</svg></figure>';
  }

  function speed(v, opts) {
    const blocks = list(v.detailed_speed);
    const newest = blocks.slice().reverse();
    const pg = pageOf(newest, rec(rec(opts).pages).detailed_speed);
    const shown = pg.rows.slice().reverse();
    return '<p class="note">Подробна скорост (км/ч, по секунди), последните ' + blocks.length + ' минути с движение.</p>' +
      speedChart(shown, speedLimit(v)) +
      '<div class="rlist" data-list="detailed_speed">' + pagerHtml('detailed_speed', pg, newest, byKey('begin')) + R.table([
        { h: 'Минута', cell: (r) => when(r.begin) },
        { h: 'Макс.', num: true, cell: (r) => esc(speedStats(r.speeds).max) },
        { h: 'Средна', num: true, cell: (r) => esc(speedStats(r.speeds).mean) },
        { h: 'Стойности', cell: (r) => '<small class="muted spvals">' + list(r.speeds).map(esc).join(' ') + '</small>' },
      ], pg.rows) + '</div>';
  }

  // ---- second-generation records --------------------------------------------------------

  function gnss(v, opts) {
    return heading('Специфични условия') + listTable('specific_conditions', [
      { h: 'Време', cell: (r) => when(r.time) },
      { h: 'Условие', cell: (r) => esc(r.type) },
    ], v.specific_conditions, opts, byKey('time')) +
      heading('GNSS позиции (на 3 ч натрупано шофиране)') + listTable('gnss', [
      { h: 'Време', cell: (r) => when(r.time) },
      { h: 'Позиция', cell: (r) => gps(r.gps) },
      { h: 'Одометър', num: true, cell: (r) => km(r.odometer) },
    ], v.gnss, opts, byKey('time')) +
      heading('Гранични преминавания') + listTable('borders', [
      { h: 'Време', cell: (r) => when(r.time) },
      { h: 'Напусната', cell: (r) => esc(r.left) },
      { h: 'Влизане в', cell: (r) => esc(r.entered) },
      { h: 'Позиция', cell: (r) => gps(r.gps) },
      { h: 'Одометър', num: true, cell: (r) => km(r.odometer) },
    ], v.borders, opts, byKey('time')) +
      heading('Товарене / разтоварване') + listTable('loads', [
      { h: 'Време', cell: (r) => when(r.time) },
      { h: 'Операция', cell: (r) => esc(r.type) },
      { h: 'Позиция', cell: (r) => gps(r.gps) },
      { h: 'Одометър', num: true, cell: (r) => km(r.odometer) },
    ], v.loads, opts, byKey('time'));
  }

  /** The tab keys this file draws. */
  const TABS = ['vehicles', 'cards', 'places', 'events', 'faults', 'controls', 'overspeed', 'technical', 'speed', 'gnss'];

  const api = {
    TABS, PAGE,
    vehicles, cards, places, events, faults, controls, overspeed, technical, speed, gnss,
    codeHex, distanceSum, speedStats, speedBuckets, speedLimit, timeTicks, pageOf,
  };
  root.KVRecords = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
