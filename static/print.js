/* Kestrelview page: printing. The A4 report, the 57 mm strip of one page per day,
 * the print dialog, and the browser's own print (Ctrl+P) of the open report.
 *
 * The printouts are built as HTML text by pure functions (the Node tests run
 * them); the print area, the page-size style and the dialog are the DOM part. */
(function (root) {
  'use strict';

  const V = root.KVValues || (typeof require === 'function' ? require('./values.js') : null);
  const F = root.KVFormat || (typeof require === 'function' ? require('./format.js') : null);
  const R = root.KVReport || (typeof require === 'function' ? require('./report.js') : null);
  const C = root.KVCompany || (typeof require === 'function' ? require('./company.js') : null);
  const I = root.KVIncomplete || (typeof require === 'function' ? require('./incomplete.js') : null);
  const { list, rec, present, datePart } = V;
  const { ACT, ORDER, NOCARD_COLOR, UNKNOWN, activityOf, esc, dt, ldate, dDate, weekday, hm, hhmm, km, lv, eur, cardTxt, dur } = F;

  const PAGE_A4 = '@page { size: A4; margin: 12mm 12mm 14mm; }';
  // A 57 mm thermal printer prints 48 mm of its paper's width: the text is 48 mm wide, centred.
  const STRIP_MARGIN_MM = 4.5;
  const EMPTY = 'Няма записи за периода.';

  const SECTIONS = [
    ['ident', 'Идентификация'],
    ['days', 'Дейности по дни'],
    ['segments', 'Подробен списък на дейностите'],
    ['totals', 'Обобщение за периода'],
    ['vehicles', 'Превозни средства / карти'],
    ['countries', 'Пропуснати държави (проверка)'],
    ['rests', 'Съпоставка почивки'],
    ['violations', 'Нарушения: шофиране и работно време'],
    ['places', 'Места'],
    ['events', 'Събития и неизправности'],
    ['controls', 'Контроли'],
    ['technical', 'Технически данни / калибриране'],
    ['sign', 'Място за подпис'],
  ];
  const QUICK = [['last', 'Последен ден'], ['7', '7 дни'], ['28', '28 дни'], ['all', 'Всички']];


  /** The page size of a strip whose tallest day is `heightMm` high (content only). */
  function stripPageCss(heightMm) {
    const h = Math.max(20, Math.ceil(Number(heightMm) || 0) + 2 * STRIP_MARGIN_MM + 2);
    return '@page { size: 57mm ' + h + 'mm; margin: ' + STRIP_MARGIN_MM + 'mm; }';
  }

  // ---- ranges -----------------------------------------------------------------

  /** The dates of a quick range over the view's day dates (ascending). */
  function quickRange(dates, key) {
    if (!dates.length) return { from: '', to: '' };
    const last = dates[dates.length - 1];
    const n = key === 'last' ? 1 : key === '7' ? 7 : key === '28' ? 28 : dates.length;
    return { from: dates[Math.max(0, dates.length - n)], to: last };
  }

  function defaultQuick(dates) {
    return dates.length > 7 ? '7' : 'all';
  }

  /** From and to in order (a reversed choice is swapped). */
  function ordered(from, to) {
    return from && to && from > to ? { from: to, to: from } : { from: from || '', to: to || '' };
  }

  /** The local date of an instant text, or the date itself for a plain YYYY-MM-DD date. */
  function dateOf(value) {
    if (typeof value !== 'string' || value === '') return '';
    return /^\d{4}-\d{2}-\d{2}$/.test(value) ? value : ldate(value);
  }

  function makeIn(from, to) {
    return (value) => {
      const d = dateOf(value);
      return d !== '' && (!from || d >= from) && (!to || d <= to);
    };
  }

  // ---- small pieces -------------------------------------------------------------

  function sec(title, body) {
    return '<section class="psec"><h2>' + title + '</h2>' + body + '</section>';
  }

  function tbl(cols, rows) {
    return R.table(cols, rows, EMPTY);
  }

  function pairsHtml(pairs) {
    return '<dl class="ppairs">' + pairs.map(([k, v]) => '<div><dt>' + k + '</dt><dd>' + v + '</dd></div>').join('') + '</dl>';
  }

  function calendarDate(iso) {
    const date = datePart(iso);
    return date ? dDate(date) : esc(iso);
  }

  /** The identification pairs of the printouts, empty ones left out. */
  function identPairs(v) {
    let pairs;
    if (v.kind === 'card') {
      const id = rec(v.identity);
      const nation = id.card_nation ? ' (' + esc(id.card_nation) + ')' : '';
      const validity = [calendarDate(id.card_validity_begin), calendarDate(id.card_expiry_date)].filter(Boolean).join(' – ');
      pairs = [
        ['Водач', esc(id.name)],
        ['Карта №', id.card_number ? esc(id.card_number) + nation : ''],
        ['Дата на раждане', esc(id.birth_date)],
        ['Валидност на картата', validity],
        ['Свидетелство', id.licence_number ? esc(id.licence_number) + (id.licence_nation ? ' (' + esc(id.licence_nation) + ')' : '') : ''],
        ['Последно изтегляне', dt(id.last_card_download)],
      ];
    } else {
      const o = rec(v.overview);
      const ident = rec(rec(v.technical).identification);
      const avail = [dt(o.downloadable_from), dt(o.downloadable_to)].filter(Boolean).join(' – ');
      pairs = [
        ['Рег. номер', esc(o.registration)],
        ['VIN', esc(o.vin)],
        ['Тахограф', [esc(ident.manufacturer), esc(ident.part_number)].filter(Boolean).join(' · ')],
        ['Сериен №', esc(ident.serial_number)],
        ['Налични данни', avail],
        ['Час в ТУ при изтегляне', dt(o.current_time)],
      ];
    }
    return pairs.filter(([, value]) => value !== '');
  }

  function actCell(s) {
    const a = activityOf(s);
    return '<span style="color:' + a.color + '">' + a.sym + '</span> ' + esc(a.label);
  }

  function totalsOfDays(days) {
    const sum = { drive: 0, work: 0, avail: 0, rest: 0 };
    let distance = 0;
    for (const d of days) {
      for (const k of ORDER) sum[k] += Number(rec(d.totals)[k]) || 0;
      distance += Number(d.distance) || 0;
    }
    return { sum, distance };
  }

  function driverCol(vu) {
    return vu ? [{ h: 'Водач', cell: (r) => (present(r.driver) ? esc(r.driver) : '<span class="muted">—</span>') }] : [];
  }

  // ---- A4 sections ------------------------------------------------------------------

  function totalsSection(v, days) {
    const card = v.kind === 'card';
    const { sum, distance } = totalsOfDays(days);
    const head = ORDER.map((k) => ({ h: ACT[k].sym + ' ' + ACT[k].label, num: true, cell: () => '<b>' + hm(sum[k]) + '</b>' }));
    if (card) head.push({ h: 'Изминати', num: true, cell: () => km(distance) });
    const perDay = [{ h: 'Дата', cell: (d) => dDate(d.date) + ' <span class="muted">' + weekday(d.date) + '</span>' }]
      .concat(ORDER.map((k) => ({ h: ACT[k].short, num: true, cell: (d) => hm(Number(rec(d.totals)[k]) || 0) })))
      .concat(card
        ? [{ h: 'Км', num: true, cell: (d) => (Number(d.distance) > 0 ? km(d.distance) : '') }]
        : [{ h: 'Одом. 00:00', num: true, cell: (d) => (present(d.odometer_midnight) ? km(d.odometer_midnight) : '') }]);
    return sec('Обобщение за периода (' + days.length + ' дни)', tbl(head, [{}]) + '<h3>По дни</h3>' + tbl(perDay, days));
  }

  function segTable(segs, kind) {
    return tbl([
      { h: 'От', cell: (s) => hhmm(s.start) },
      { h: 'До', cell: (s) => hhmm(s.end) },
      { h: 'Продълж.', num: true, cell: (s) => hm(s.minutes) },
      { h: 'Дейност', cell: actCell },
      { h: 'Карта', cell: (s) => (s.card ? 'да' : R.isManual(s, kind) ? 'не (ръчно въведено)' : 'не') },
      { h: 'Екипаж', cell: (s) => (s.team && s.card ? 'да' : '') },
    ], segs);
  }

  function legendHtml() {
    return '<div class="plegend">' + ORDER.map((k) =>
      '<span><i style="background:' + ACT[k].color + '"></i>' + ACT[k].sym + ' ' + ACT[k].label + '</span>').join('') +
      '<span><i style="background:' + NOCARD_COLOR + '"></i>Без карта</span>' +
      '<span><i style="background:' + UNKNOWN.color + '"></i>' + UNKNOWN.label + '</span></div>';
  }

  function daysSection(v, days, withGraphs, withSegments) {
    const card = v.kind === 'card';
    const blocks = days.map((d) => {
      const segs = list(d.segments);
      const co = segs.filter((s) => s.slot === 'codriver');
      const drv = segs.filter((s) => s.slot !== 'codriver');
      const t = rec(d.totals);
      const right = ORDER.map((k) => '<span>' + ACT[k].sym + ' ' + hm(Number(t[k]) || 0) + '</span>').join(' ') +
        (card && Number(d.distance) > 0 ? ' <span>' + km(d.distance) + '</span>' : '');
      let body = '';
      if (withGraphs) {
        body += R.timelineSvg(d, 'driver', 40, v.kind);
        if (!card && co.length) body += '<div class="pco">Помощник</div>' + R.timelineSvg(d, 'codriver', 28, v.kind);
      }
      if (withSegments) {
        const both = drv.length && co.length;
        if (drv.length || !co.length) body += (both ? '<h4>Слот шофьор</h4>' : '') + segTable(drv, v.kind);
        if (co.length) body += (both ? '<h4>Слот помощник</h4>' : '') + segTable(co, v.kind);
      }
      return '<div class="pday"><div class="pdayhead"><b>' + dDate(d.date) + ' ' + weekday(d.date) + '</b><span>' + right +
        '</span></div>' + body + '</div>';
    }).join('');
    const title = withGraphs ? 'Дейности по дни' : 'Подробен списък на дейностите';
    return sec(title, (withGraphs ? legendHtml() : '') + blocks);
  }

  function vehiclesSection(v, from, to, inR) {
    if (v.kind === 'card') {
      const rows = list(v.vehicles).filter((x) => {
        const last = dateOf(x.last_use);
        const first = dateOf(x.first_use);
        return (!from || !last || last >= from) && (!to || !first || first <= to);
      });
      return sec('Използвани превозни средства', tbl([
        { h: 'Рег. номер', cell: (x) => esc(x.registration) },
        { h: 'От', cell: (x) => dt(x.first_use) },
        { h: 'До', cell: (x) => dt(x.last_use) },
        { h: 'Одом. начало', num: true, cell: (x) => km(x.odometer_begin) },
        { h: 'Одом. край', num: true, cell: (x) => km(x.odometer_end) },
        { h: 'Км', num: true, cell: (x) => km(x.distance) },
      ], rows));
    }
    const rows = list(v.card_iw).filter((x) => inR(x.inserted) || inR(x.withdrawn));
    return sec('Поставени карти', tbl([
      { h: 'Водач', cell: (x) => esc(x.name) },
      { h: 'Карта', cell: (x) => cardTxt(x.card) },
      { h: 'Слот', cell: (x) => esc(x.slot) },
      { h: 'Поставена', cell: (x) => dt(x.inserted) },
      { h: 'Извадена', cell: (x) => dt(x.withdrawn) },
      { h: 'Одом. вх.', num: true, cell: (x) => km(x.odometer_in) },
      { h: 'Одом. изх.', num: true, cell: (x) => km(x.odometer_out) },
    ], rows));
  }

  function stateCell(state, entry) {
    switch (state) {
      case 'ok': return esc(rec(entry).country) + ' ' + dt(rec(entry).time);
      case 'missing': return '<b>✖ НЕ Е ВЪВЕДЕНА</b>';
      case 'ongoing': return 'тече';
      case 'overwritten': return 'презаписан в картата';
      case 'nowd': return 'без запис за изваждане';
      case 'unknown': return 'извън данните';
      default: return esc(state);
    }
  }

  function countriesSection(v, inR) {
    const vu = v.kind !== 'card';
    const rows = list(v.work_periods).filter((p) => p && (inR(p.start) || inR(p.end)));
    const missing = rows.filter((p) => p.missing).length;
    const cols = (vu ? [{ h: 'Водач', cell: (p) => esc(p.name) + (p.card ? ' <span class="muted">' + cardTxt(p.card) + '</span>' : '') }] : [])
      .concat([
        { h: 'Начало на периода', cell: (p) => dt(p.start) },
        { h: 'Край на периода', cell: (p) => dt(p.end) || '—' },
        { h: '▶ Държава начало', cell: (p) => stateCell(p.begin_state, p.begin) },
        { h: '■ Държава край', cell: (p) => stateCell(p.end_state, p.end_entry) },
      ]);
    return sec('Въведени държави (начало / край на работния ден) — пропуснати: ' + checkedCount(v, missing), tbl(cols, rows));
  }

  /** A count of the analysis, or "not checked" when the download lacks its activities. */
  function checkedCount(v, n) {
    return I.activitiesMissing(v) ? I.NOT_CHECKED : n;
  }

  function compliance() {
    const K = root.KVCompliance;
    return K && typeof K.restCols === 'function' ? K : null;
  }

  function restsSection(v, inR, K) {
    const vu = v.kind !== 'card';
    const rr = rec(v.rest_report);
    const rests = list(rr.rests).filter((r) => r && (inR(r.start) || inR(r.end)));
    const breaks = list(rr.breaks).filter((b) => b && (inR(b.start) || inR(b.end)));
    const bad = rests.filter((r) => r.status === 'bad').length;
    const warn = rests.filter((r) => r.status === 'warn').length;
    if (I.activitiesMissing(v)) return sec('Съпоставка на почивките с нормите — ' + I.NOT_CHECKED, '');
    return sec('Съпоставка на почивките с нормите — нарушения: ' + bad + ', намалени: ' + warn, tbl(K.restCols(vu), rests)) +
      sec('Шофиране над 4:30 ч без 45 мин прекъсване: ' + breaks.length, tbl(K.breakCols(vu), breaks));
  }

  function violationsSection(v, from, to, inR, K) {
    const vu = v.kind !== 'card';
    const tr = rec(v.time_report);
    const viols = list(tr.violations).filter((x) => x && (inR(x.time) || inR(x.end)));
    const s = R.summarize(viols);
    const eu = rec(s.by_eu);
    const title = I.activitiesMissing(v) ? 'Нарушения на времето за шофиране и работа: ' + I.NOT_CHECKED
      : 'Нарушения на времето за шофиране и работа: ' + s.bad + ' · ориентировъчни глоби за водача: ' + lv(s.fine_bgn) +
      ' (≈ ' + eur(s.fine_eur) + ') · MSI ' + (eu.MSI || 0) + ' / VSI ' + (eu.VSI || 0) + ' / SI ' + (eu.SI || 0);
    // A week is printed when it overlaps the range, so that a range inside one week still shows that week.
    const weeks = list(tr.weeks).filter((w) => w && dateOf(w.week) && dateOf(w.week_end) &&
      (!to || dateOf(w.week) <= to) && (!from || dateOf(w.week_end) >= from));
    const periods = list(tr.periods).filter((p) => p && (inR(p.start) || inR(p.end)));
    return sec(title, tbl(K.violCols(vu), viols)) +
      sec('Шофиране и работно време по седмици', tbl(K.weekCols(vu), weeks)) +
      sec('Шофиране и работно време по работни дни', tbl(K.periodCols(vu), periods));
  }

  function placesSection(v, inR) {
    const vu = v.kind !== 'card';
    const rows = list(v.places).filter((p) => p && inR(p.time))
      .sort((a, b) => (String(a.time) < String(b.time) ? -1 : String(a.time) > String(b.time) ? 1 : 0));
    const cols = [
      { h: 'Време', cell: (p) => dt(p.time) },
      { h: 'Тип', cell: (p) => esc(p.entry) },
      { h: 'Държава', cell: (p) => esc(p.country) },
      { h: 'Одометър', num: true, cell: (p) => km(p.odometer) },
    ];
    if (vu) cols.push({ h: 'Карта', cell: (p) => cardTxt(p.card) });
    return sec('Места на започване / завършване', tbl(cols, rows));
  }

  function eventCols(vu) {
    return [
      { h: 'Начало', cell: (e) => dt(e.begin) },
      { h: 'Край', cell: (e) => dt(e.end) },
      { h: 'Продълж.', num: true, cell: (e) => dur(e.begin, e.end) },
      { h: 'Вид', cell: (e) => esc(e.name) },
      vu
        ? { h: 'Карта', cell: (e) => list(e.cards).map(cardTxt).filter(Boolean).join(', ') }
        : { h: 'ПС', cell: (e) => esc(e.vehicle) },
    ];
  }

  function eventsSection(v, inR) {
    const vu = v.kind !== 'card';
    const begins = (x) => x && inR(x.begin);
    let out = sec('Събития', tbl(eventCols(vu), list(v.events).filter(begins))) +
      sec('Неизправности', tbl(eventCols(vu), list(v.faults).filter(begins)));
    if (vu) {
      out += sec('Превишена скорост', tbl([
        { h: 'Начало', cell: (e) => dt(e.begin) },
        { h: 'Край', cell: (e) => dt(e.end) },
        { h: 'Макс. км/ч', num: true, cell: (e) => esc(e.max_speed) },
        { h: 'Средна км/ч', num: true, cell: (e) => esc(e.avg_speed) },
        { h: 'Карта', cell: (e) => list(e.cards).map(cardTxt).filter(Boolean).join(', ') },
      ], list(v.overspeed).filter(begins)));
    }
    return out;
  }

  function controlsSection(v) {
    const rows = v.kind === 'card' ? list(v.controls) : list(rec(v.overview).controls);
    return sec('Контроли', tbl([
      { h: 'Време', cell: (c) => dt(c.time) },
      { h: 'Вид', cell: (c) => esc(c.type) },
      { h: 'Контролна карта', cell: (c) => cardTxt(c.card) },
      { h: 'Изтеглен период', cell: (c) => [dt(c.period_begin), dt(c.period_end)].filter(Boolean).join(' – ') },
    ], rows));
  }

  function technicalSection(v) {
    return sec('Калибрирания', tbl([
      { h: 'Дата', cell: (c) => dt(c.new_time) },
      { h: 'Цел', cell: (c) => esc(c.purpose) },
      { h: 'Сервиз', cell: (c) => esc(c.workshop) },
      { h: 'w / k / l', num: true, cell: (c) => [c.w, c.k, c.l].map((x) => (present(x) ? esc(x) : '—')).join(' / ') },
      { h: 'Гуми', cell: (c) => esc(c.tyre) },
      { h: 'км/ч', num: true, cell: (c) => esc(c.speed) },
      { h: 'Следващо', cell: (c) => dt(c.next_calibration, false) },
    ], list(rec(v.technical).calibrations)));
  }

  function signSection() {
    return '<div class="psigns a4sign"><div class="psign">Водач (име и подпис)</div><div class="psign">Проверил (име, подпис, дата)</div></div>';
  }

  /**
   * The A4 report. o: {from, to (YYYY-MM-DD or ''), sections (Set of keys), company, now (ISO text), fileName}.
   */
  function a4Html(v, o) {
    const card = v.kind === 'card';
    const { from, to } = ordered(o.from, o.to);
    const inR = makeIn(from, to);
    const on = (k) => o.sections.has(k) && (k !== 'technical' || !card);
    const days = list(v.days).filter((d) => inR(d.date));
    const K = compliance();

    let out = C.reportHeaderHtml(o.company);
    const period = from || to ? '<b>' + (from ? dDate(from) : '—') + ' – ' + (to ? dDate(to) : '—') + '</b>' : '—';
    out += '<h1 class="ptitle">' + (card ? 'Отчет от шофьорска карта' : 'Отчет от бордово устройство') + '</h1>' +
      '<div class="pmeta">Период: ' + period + ' · Файл: ' + esc(o.fileName) + ' · ' + esc(v.generation) +
      ' · Часовете са в ' + F.tzLabel() + ' · Отпечатано: ' + dt(o.now) + '</div>';
    out += I.warningHtml(v, true);

    if (on('ident')) out += sec('Идентификация', pairsHtml(identPairs(v)));
    if (on('totals') && days.length) out += totalsSection(v, days);
    if ((on('days') || on('segments')) && days.length) out += daysSection(v, days, on('days'), on('segments'));
    if (on('vehicles')) out += vehiclesSection(v, from, to, inR);
    if (on('countries')) out += countriesSection(v, inR);
    if (on('rests') && K) out += restsSection(v, inR, K);
    if (on('violations') && K) out += violationsSection(v, from, to, inR, K);
    if (on('places')) out += placesSection(v, inR);
    if (on('events')) out += eventsSection(v, inR);
    if (on('controls')) out += controlsSection(v);
    if (on('technical')) out += technicalSection(v);
    if (on('sign')) out += signSection();

    out += '<div class="pfoot"><div>Данните са декодирани от файл ' + esc(o.fileName) + '. ' +
      (v.keys_loaded ? '' : 'Цифровите подписи не са проверени. ') +
      'Тахографът записва в UTC; тук часовете са в ' + F.tzLabel() + '. Седмиците за нормите са понеделник 00:00 – неделя 24:00 UTC.' +
      '</div><div class="pmade">Изготвено с Kestrelview</div></div>';
    return '<article class="pdoc a4">' + out + '</article>';
  }

  // ---- the strip ----------------------------------------------------------------------

  function line(left, right, cls) {
    return '<div class="sl' + (cls ? ' ' + cls : '') + '"><span>' + left + '</span><span>' + (right || '') + '</span></div>';
  }

  function timeOfDay(iso, date) {
    if (!iso) return '';
    return ldate(iso) === date ? dt(iso).slice(11) : dt(iso);
  }

  function slotLines(segs, kind) {
    return segs.map((s) => {
      const a = activityOf(s);
      let mark = '';
      if (R.isManual(s, kind)) mark = ' ✎';
      else if (!s.card) mark = ' ?';
      if (s.team && s.card) mark += ' ⚇';
      return line(a.sym + ' ' + hhmm(s.start), hm(s.minutes).padStart(5, ' ') + mark);
    }).join('');
  }

  function stripDay(v, d, o) {
    const card = v.kind === 'card';
    const segs = list(d.segments);
    const co = segs.filter((s) => s.slot === 'codriver');
    const drv = segs.filter((s) => s.slot !== 'codriver');
    let out = '<div class="sc sb">' + dt(o.now) + ' (' + F.tzLabel() + ')</div><div class="srule2"></div>' +
      '<div class="sc sb">24ч ' + (card ? 'КАРТА' : 'ТУ') + ' — ДЕЙНОСТИ</div>' +
      '<div class="sc">' + dDate(d.date) + ' ' + weekday(d.date) + '</div><div class="srule"></div>';
    out += identPairs(v).slice(0, 4).map(([k, value]) => '<div class="ssmall">' + k + '</div><div>' + value + '</div>').join('') +
      '<div class="srule"></div>';
    if (card && present(d.distance)) out += line('Изминати', km(d.distance));
    if (!card && present(d.odometer_midnight)) out += line('Одом. 00:00', km(d.odometer_midnight));
    if (!card && co.length) {
      out += '<div class="sb">СЛОТ ШОФЬОР</div>' + slotLines(drv, v.kind) + '<div class="sb">СЛОТ ПОМОЩНИК</div>' + slotLines(co, v.kind);
    } else {
      out += slotLines(drv, v.kind);
    }
    out += '<div class="srule"></div>';
    if (!card) {
      const iw = list(v.card_iw).filter((x) => x && (ldate(x.inserted) === d.date || ldate(x.withdrawn) === d.date));
      out += '<div class="sb">КАРТИ</div>' + iw.map((x) => '<div>' + esc(x.name) + '</div>' +
        line('▶ ' + timeOfDay(x.inserted, d.date) + (x.withdrawn ? ' ■ ' + timeOfDay(x.withdrawn, d.date) : ''), '')).join('') +
        '<div class="srule"></div>';
    }
    const places = list(v.places).filter((p) => p && ldate(p.time) === d.date)
      .sort((a, b) => (String(a.time) < String(b.time) ? 1 : String(a.time) > String(b.time) ? -1 : 0));
    out += '<div class="sb">МЕСТА</div>' + places.map((p) =>
      line((p.is_begin ? '▶' : '■') + ' ' + dt(p.time).slice(11) + ' ' + esc(p.country), present(p.odometer) ? esc(p.odometer) : '')).join('') +
      '<div class="srule"></div>';
    const t = rec(d.totals);
    out += '<div class="sb">ОБЩО ЗА ДЕНЯ</div>' + ORDER.map((k) => line(ACT[k].sym + ' ' + ACT[k].label, hm(Number(t[k]) || 0))).join('') +
      '<div class="srule"></div>';
    const ev = list(v.events).concat(list(v.faults)).filter((e) => e && ldate(e.begin) === d.date)
      .sort((a, b) => (String(a.begin) < String(b.begin) ? -1 : 1));
    out += '<div class="sb">СЪБИТИЯ / НЕИЗПРАВНОСТИ</div>' + ev.map((e) =>
      '<div class="ssmall">' + dt(e.begin).slice(11) + ' ' + dur(e.begin, e.end) + ' — ' + esc(e.name) + '</div>').join('') +
      '<div class="srule"></div>';
    out += '<div class="ssmall">⊙ шоф. ⚒ раб. ⊠ разп. ⌂ поч. ? без карта ✎ ръчно</div>' +
      '<div class="ssign">Подпис на водача</div><div class="ssign">Място за ръчни бележки</div>';
    return '<div class="strip-day">' + out + '</div>';
  }

  /** The strip: one page per day in range. o: {from, to, now}. */
  function stripHtml(v, o) {
    const { from, to } = ordered(o.from, o.to);
    const inR = makeIn(from, to);
    const days = list(v.days).filter((d) => inR(d.date));
    const warning = I.warningHtml(v, true);
    if (!days.length) return '<article class="pdoc strip">' + warning + '<div class="strip-day">Няма данни за избрания период.</div></article>';
    return '<article class="pdoc strip">' + warning + days.map((d) => stripDay(v, d, o)).join('') + '</article>';
  }

  // ---- the print area -----------------------------------------------------------------

  // Set while the print area holds a printout that was asked for; the browser's afterprint clears it.
  let prepared = false;

  function pxToMm(px) {
    return (px * 25.4) / 96;
  }

  /** Height of the tallest strip day in millimetres, laid out at the strip's width off screen. */
  function measureStrip(area) {
    area.classList.add('measure');
    let max = 0;
    for (const d of area.querySelectorAll('.strip-day')) max = Math.max(max, d.getBoundingClientRect().height);
    area.classList.remove('measure');
    return pxToMm(max);
  }

  /** Puts the printout into the print area with its page size; with `now`, the browser's print starts 50 ms later. */
  function show(html, css, cls, now) {
    const doc = root.document;
    const area = doc.getElementById('printRoot');
    area.className = 'printroot ' + (cls || '');
    area.innerHTML = html;
    doc.getElementById('pageStyle').textContent = cls === 'print-strip' ? stripPageCss(measureStrip(area)) : css;
    doc.documentElement.classList.add('has-printout');
    prepared = true;
    if (now !== false) setTimeout(() => root.print(), 50);
  }

  /**
   * The browser's own print (Ctrl+P, the menu) prints the open report on A4 with the dialog's defaults;
   * without an open file the print area says so. ctx: {view() -> summary or null, entry() -> entry or null}.
   */
  function installBrowserPrint(ctx) {
    root.addEventListener('beforeprint', () => {
      if (prepared) return;
      const v = ctx.view();
      const entry = ctx.entry();
      if (!v || !entry) {
        show('<article class="pdoc a4"><p>Първо отворете .DDD файл.</p></article>', PAGE_A4, 'print-a4', false);
      } else {
        const dates = list(v.days).map((d) => d.date);
        const r = quickRange(dates, defaultQuick(dates));
        show(a4Html(v, {
          from: r.from, to: r.to, sections: new Set(SECTIONS.map((s) => s[0])), company: C.load(),
          now: new Date().toISOString(), fileName: entry.name,
        }), PAGE_A4, 'print-a4', false);
      }
      prepared = true;
    });
    root.addEventListener('afterprint', () => { prepared = false; });
  }

  // ---- the dialog -----------------------------------------------------------------------

  /** Opens the print dialog. ctx: {view() -> current filtered summary, entry}. */
  function openDialog(ctx) {
    const doc = root.document;
    const dlg = doc.getElementById('dlgPrint');
    if (!dlg) return;
    const v = ctx.view();
    const days = list(v.days);
    const dates = days.map((d) => d.date);
    const fromEl = doc.getElementById('ptFrom');
    const toEl = doc.getElementById('ptTo');
    const opts = days.length
      ? days.map((d) => '<option value="' + esc(d.date) + '">' + dDate(d.date) + ' ' + weekday(d.date) + '</option>').join('')
      : '<option value="">—</option>';
    fromEl.innerHTML = opts;
    toEl.innerHTML = opts;
    const quickBtns = Array.from(doc.querySelectorAll('#ptQuick [data-quick]'));
    const setQuick = (key) => {
      const r = quickRange(dates, key);
      fromEl.value = r.from;
      toEl.value = r.to;
      for (const b of quickBtns) b.classList.toggle('active', b.getAttribute('data-quick') === key);
    };
    setQuick(defaultQuick(dates));
    const techRow = doc.querySelector('#ptSections [data-sec="technical"]');
    if (techRow) techRow.hidden = v.kind === 'card';
    const fmt = () => (doc.querySelector('input[name="ptFormat"]:checked') || {}).value || 'a4';
    const dim = () => { doc.getElementById('ptSections').style.opacity = fmt() === 'strip' ? '0.45' : ''; };
    dim();

    if (!dlg.hasAttribute('data-bound')) {
      dlg.setAttribute('data-bound', '1');
      for (const b of quickBtns) b.addEventListener('click', () => dlg._kvQuick(b.getAttribute('data-quick')));
      for (const el of [fromEl, toEl]) el.addEventListener('change', () => { for (const b of quickBtns) b.classList.remove('active'); });
      for (const r of doc.querySelectorAll('input[name="ptFormat"]')) r.addEventListener('change', () => dlg._kvDim());
      doc.getElementById('ptCancel').addEventListener('click', () => dlg.close());
      doc.getElementById('ptPrint').addEventListener('click', () => dlg._kvPrint());
      C.closeOnBackdrop(dlg);
    }
    dlg._kvQuick = setQuick;
    dlg._kvDim = dim;
    dlg._kvPrint = () => {
      const r = ordered(fromEl.value, toEl.value);
      const sections = new Set(Array.from(doc.querySelectorAll('#ptSections input[type="checkbox"]'))
        .filter((c) => c.checked && !c.closest('[hidden]')).map((c) => c.value));
      const base = { from: r.from, to: r.to, now: new Date().toISOString(), fileName: ctx.entry.name };
      dlg.close();
      if (fmt() === 'strip') show(stripHtml(v, base), '', 'print-strip');
      else show(a4Html(v, Object.assign(base, { sections, company: C.load() })), PAGE_A4, 'print-a4');
    };
    if (!dlg.open) dlg.showModal();
    doc.getElementById('ptPrint').focus();
  }

  const api = {
    PAGE_A4, SECTIONS, QUICK, EMPTY, stripPageCss, quickRange, defaultQuick, ordered, dateOf, identPairs,
    a4Html, stripHtml, show, installBrowserPrint, openDialog,
  };
  root.KVPrint = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
