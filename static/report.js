/* Kestrelview page: the report frame of one open file.
 *
 * The analysis-period filter, the tab list, the header card, the period card,
 * the activity days with their timelines, the raw-data tree and the generic
 * table. Every function returns data or HTML text and touches no DOM, so the
 * page and the Node unit tests run the same code. */
(function (root) {
  'use strict';

  const V = root.KVValues || (typeof require === 'function' ? require('./values.js') : null);
  const F = root.KVFormat || (typeof require === 'function' ? require('./format.js') : null);
  const I = root.KVIncomplete || (typeof require === 'function' ? require('./incomplete.js') : null);
  const { list, rec, datePart } = V;
  const { ACT, ORDER, NOCARD_COLOR, UNKNOWN, activityOf, countedType, esc, dt, ldate, dDate, weekday, hm, hhmm, km, localDays, parseISO, TZS, toEuro } = F;

  function firstText(r, keys) {
    for (const k of keys) {
      const v = r && r[k];
      if (typeof v === 'string' && v !== '') return v;
    }
    return '';
  }

  // ---- analysis period ----------------------------------------------------

  /** The previous download recorded in the file, when it lies strictly inside the data. */
  function prevDownload(s) {
    if (!s) return null;
    const pd = s.kind === 'card' ? rec(s.identity).last_card_download : rec(s.overview).last_download_time;
    const days = list(s.days);
    if (typeof pd !== 'string' || pd === '' || days.length === 0) return null;
    const first = days[0].date + 'T00:00:00Z';
    const last = days[days.length - 1].date + 'T00:00:00Z';
    return pd > first && pd < last ? pd : null;
  }

  function defaultFrom(s) {
    return prevDownload(s) || '';
  }

  /** Counts and fines of a list of violations. */
  function summarize(violations) {
    const out = { bad: 0, warn: 0, by_category: {}, by_eu: { MSI: 0, VSI: 0, SI: 0 }, fine_bgn: 0, fine_eur: 0 };
    for (const v of list(violations)) {
      if (!v || v.severity !== 'bad') {
        out.warn++;
        continue;
      }
      out.bad++;
      const cat = v.category === undefined || v.category === null ? '' : String(v.category);
      out.by_category[cat] = (out.by_category[cat] || 0) + 1;
      if (Object.prototype.hasOwnProperty.call(out.by_eu, v.eu)) out.by_eu[v.eu]++;
      out.fine_bgn += Number(v.fine_bgn) || 0;
    }
    out.fine_eur = toEuro(out.fine_bgn);
    return out;
  }

  /** The records of all that are not in kept. */
  function without(all, kept) {
    const k = new Set(kept);
    return list(all).filter((r) => !k.has(r));
  }

  function keepFrom(records, from, instant) {
    return list(records).filter((r) => instant(r || {}) >= from);
  }

  /** The summary as the views see it: local days, and findings before `from` hidden. */
  function view(s, from) {
    if (!s) return s;
    const v = Object.assign({}, s);
    v.days = localDays(list(s.days));
    v.recorded_days = list(s.days).length;
    if (!from) return v;

    v.work_periods = keepFrom(s.work_periods, from, (r) => firstText(r, ['end', 'start']));

    if (s.rest_report && typeof s.rest_report === 'object') {
      const rr = s.rest_report;
      const rests = keepFrom(rr.rests, from, (r) => firstText(r, ['end']));
      const breaks = keepFrom(rr.breaks, from, (r) => firstText(r, ['end', 'exceeded_at']));
      const mins = (r) => Number(r.minutes) || 0;
      v.rest_report = Object.assign({}, rr, {
        rests,
        outside: without(rr.rests, rests),
        breaks,
        summary: Object.assign({}, rec(rr.summary), {
          weekly: rests.filter((r) => mins(r) >= 1440).length,
          daily: rests.filter((r) => mins(r) >= 540 && mins(r) < 1440).length,
          bad: rests.filter((r) => r.status === 'bad').length,
          warn: rests.filter((r) => r.status === 'warn').length,
          breaks_bad: breaks.length,
        }),
      });
    }

    if (s.time_report && typeof s.time_report === 'object') {
      const tr = s.time_report;
      const violations = keepFrom(tr.violations, from, (r) => firstText(r, ['end', 'time']));
      v.time_report = Object.assign({}, tr, {
        violations,
        outside: without(tr.violations, violations),
        periods: keepFrom(tr.periods, from, (r) => firstText(r, ['end'])),
        weeks: keepFrom(tr.weeks, from, (r) => (r.week_end ? r.week_end + 'T23:59:59Z' : '')),
        summary: Object.assign({}, rec(tr.summary), summarize(violations)),
      });
    }
    return v;
  }

  // ---- tabs ------------------------------------------------------------------

  function missingPeriods(s) {
    return list(s.work_periods).filter((p) => p && p.missing).length;
  }

  /** The report tabs of a (filtered) summary: key, label and optional count. */
  function tabList(s, partners) {
    const card = s.kind === 'card';
    const vu = !card;
    const tabs = [];
    const add = (key, label, count) => tabs.push(count === undefined ? { key, label } : { key, label, count });
    const n = (v) => list(v).length;

    add('days', 'Дейности', n(s.days));
    if (card) add('vehicles', 'Превозни средства', n(s.vehicles));
    if (vu) add('cards', 'Поставени карти', n(s.card_iw));
    const miss = missingPeriods(s);
    add('countries', miss ? '⚠ Държави (пропуснати: ' + miss + ')' : 'Държави начало/край');
    const rs = rec(rec(s.rest_report).summary);
    const restBad = (Number(rs.bad) || 0) + (Number(rs.breaks_bad) || 0);
    add('rests', restBad ? '⚠ Почивки (нарушения: ' + restBad + ')' : 'Почивки');
    const timeBad = Number(rec(rec(s.time_report).summary).bad) || 0;
    add('violations', timeBad ? '⚠ Нарушения (' + timeBad + ')' : 'Нарушения');
    add('places', 'Места', n(s.places));
    add('events', 'Събития', n(s.events));
    add('faults', 'Неизправности', n(s.faults));
    add('controls', 'Контроли', card ? n(s.controls) : n(rec(s.overview).controls));
    if (vu) add('overspeed', 'Превишена скорост', n(s.overspeed));
    if (vu) add('technical', 'Технически данни', n(rec(s.technical).calibrations));
    if (vu && n(s.detailed_speed) > 0) add('speed', 'Подробна скорост', n(s.detailed_speed));
    const g = n(s.gnss) + n(s.borders) + n(s.loads) + n(s.specific_conditions);
    if (g > 0) add('gnss', 'GNSS / граници / товари', g);
    if (partners > 0) add('cross', 'Карта ↔ ТУ (' + partners + ')');
    add('raw', 'Всички данни');
    return tabs;
  }

  function tabsHtml(tabs, current) {
    return '<nav class="tabs" role="tablist">' + tabs.map((t) =>
      '<button type="button" role="tab" class="tab' + (t.key === current ? ' active' : '') + '" data-tab="' + esc(t.key) +
      '" aria-selected="' + (t.key === current) + '">' + esc(t.label) +
      (t.count === undefined ? '' : ' <span class="cnt">' + t.count + '</span>') + '</button>').join('') + '</nav>';
  }

  // ---- generic table -----------------------------------------------------------

  /** columns: [{h, num, cls, cell(row)}]; cells return HTML; null/undefined give an empty cell. cls names the
   *  column's cells for the style sheet ("sec": a column that narrow screens and paper leave out). */
  function table(columns, rows, empty) {
    const data = list(rows);
    if (data.length === 0) return '<p class="empty">' + (empty || 'Няма записи.') + '</p>';
    const cls = (c) => {
      const names = [c.num ? 'num' : '', c.cls || ''].filter(Boolean).join(' ');
      return names ? ' class="' + names + '"' : '';
    };
    const head = columns.map((c) => '<th' + cls(c) + '>' + c.h + '</th>').join('');
    const body = data.map((r) => '<tr>' + columns.map((c) => {
      const v = c.cell(r);
      return '<td' + cls(c) + '>' + (v === null || v === undefined ? '' : v) + '</td>';
    }).join('') + '</tr>').join('');
    return '<div class="tbl-wrap"><table class="tbl"><thead><tr>' + head + '</tr></thead><tbody>' + body + '</tbody></table></div>';
  }

  // ---- header card ----------------------------------------------------------------

  function badge(cls, text, hint) {
    return '<span class="badge ' + cls + '"' + (hint ? ' title="' + esc(hint) + '"' : '') + '>' + text + '</span>';
  }

  function signatureBadge(s) {
    if (!s.keys_loaded) {
      return badge('warn', 'Подписи: непроверени', 'Не са заредени публичните ключове на ЕС (ERCA) — подписите не се проверяват');
    }
    const sig = rec(s.signatures);
    const c = Number(sig.checked) || 0;
    const v = Number(sig.verified) || 0;
    const text = 'Подписи: валидни ' + v + '/' + c;
    if (c !== 0 && c === v) return badge('good', text, 'Всички подписани блокове и сертификатите им са проверени с ключовете на ЕС (ERCA)');
    if (c === 0) return badge('warn', text, 'Във файла няма подписани блокове');
    return badge('warn', text, 'Подписът на ' + (c - v) + ' от ' + c + ' блока не се потвърждава — данните може да са променени или сертификатите им не водят до ключовете на ЕС; причината е в „Бележки от декодера“');
  }

  function countriesBadge(s) {
    const periods = list(s.work_periods);
    if (periods.length === 0) return '';
    const miss = missingPeriods(s);
    return miss ? badge('bad', 'Пропуснати държави: ' + miss) : badge('good', 'Държави: всички въведени');
  }

  function tzSelectHtml(zone) {
    return '<label class="tzpick">Часове: <select id="tzSel">' + TZS.map(([value, label]) =>
      '<option value="' + esc(value) + '"' + (value === zone ? ' selected' : '') + '>' + esc(label) + '</option>').join('') +
      '</select></label>';
  }

  function joinNonEmpty(parts, sep) {
    return parts.filter((p) => p !== null && p !== undefined && p !== '').join(sep);
  }

  /** A card's validity dates are calendar dates: shown as recorded, without a zone shift
   *  (an expiry at 23:59:59 UTC must not read as the next day). */
  function calendarDate(iso) {
    if (typeof iso !== 'string' || iso === '') return '';
    const date = datePart(iso);
    return date ? dDate(date) : esc(iso);
  }

  function cardPairs(s) {
    const id = rec(s.identity);
    const session = id.current_use_time ? joinNonEmpty([dt(id.current_use_time), esc(id.current_use_vehicle)], ' · ') : '';
    return [
      ['Карта №', esc(id.card_number) + ' (' + esc(id.card_nation) + ')'],
      ['Дата на раждане', esc(id.birth_date)],
      ['Валидна', calendarDate(id.card_validity_begin) + ' – ' + calendarDate(id.card_expiry_date)],
      ['Издадена от', esc(id.card_authority)],
      ['Свидетелство за управление', id.licence_number ? esc(id.licence_number) + (id.licence_nation ? ' (' + esc(id.licence_nation) + ')' : '') : ''],
      ['Последно изтегляне на картата', dt(id.last_card_download)],
      ['Текуща/последна сесия', session],
      ['Език', esc(id.language)],
    ];
  }

  function vuPairs(s) {
    const o = rec(s.overview);
    const ident = rec(rec(s.technical).identification);
    const prev = o.last_download_time ? joinNonEmpty([dt(o.last_download_time), esc(o.last_download_by)], ' · ') : '';
    return [
      ['VIN', esc(o.vin)],
      ['Рег. номер', esc(o.registration)],
      ['Час в ТУ при изтегляне', dt(o.current_time)],
      ['Налични данни', dt(o.downloadable_from) + ' – ' + dt(o.downloadable_to)],
      ['Слотове', esc(o.card_slots)],
      ['Предишно изтегляне', prev],
      ['Тахограф', joinNonEmpty([esc(ident.manufacturer), esc(ident.part_number)], ' · ')],
      ['Сериен №', esc(ident.serial_number)],
    ];
  }

  /** Header card of the report; `v` is the filtered view (local days). */
  function headHtml(v, zone) {
    const card = v.kind === 'card';
    const title = card
      ? '🪪 ' + (rec(v.identity).name ? esc(v.identity.name) : 'Шофьорска карта')
      : '🚚 ' + (rec(v.overview).registration ? esc(v.overview.registration) : 'Бордово устройство');
    const days = list(v.days);
    const size = ((Number(v.file_size) || 0) / 1024).toFixed(1);
    const where = zone === 'UTC' ? ' дни в UTC, ' : ' дни в местно време, ';
    const recorded = v.recorded_days === undefined ? days.length : v.recorded_days;
    let sub = esc(v.file_name) + ' · ' + size + ' KB · ' + days.length + where + recorded + ' със записи';
    if (days.length) sub += ' (' + dDate(days[0].date) + ' – ' + dDate(days[days.length - 1].date) + ')';

    const badges = [
      badge('kind', card ? 'Шофьорска карта' : 'Бордово устройство'),
      v.generation ? badge('gen', esc(v.generation)) : '',
      signatureBadge(v),
      countriesBadge(v),
      tzSelectHtml(zone),
    ].join('');

    const pairs = (card ? cardPairs(v) : vuPairs(v)).filter(([, value]) => value !== '');
    const dl = '<dl class="ident">' + pairs.map(([k, value]) => '<div><dt>' + k + '</dt><dd>' + value + '</dd></div>').join('') + '</dl>';

    const warnings = list(v.warnings);
    const warn = warnings.length
      ? '<div class="warnbox">' + warnings.map((w) => '<div>' + esc(w) + '</div>').join('') + '</div>'
      : '';
    return '<section class="card head"><h2>' + title + '</h2><div class="sub">' + sub + '</div><div class="badges">' +
      badges + '</div>' + dl + warn + '</section>';
  }

  // ---- analysis-period card ----------------------------------------------------------

  function minusDays(date, n) {
    const ms = F.utcMidnight(date);
    return new Date(ms - n * 86400000).toISOString().slice(0, 10);
  }

  /** The period choices of a summary: [{value, label}] in display order, and the date-field limits. */
  function periodChoices(s, v) {
    const pd = prevDownload(s);
    const days = list(v.days);
    const out = [];
    if (pd) out.push({ value: pd, label: 'След предишното изтегляне (' + dt(pd) + ')' });
    if (days.length) out.push({ value: minusDays(days[days.length - 1].date, 27) + 'T00:00:00Z', label: 'Последните 28 дни' });
    out.push({ value: '', label: 'Всички данни' });
    return out;
  }

  const CLASSES = ['MSI', 'VSI', 'SI', 'MI'];
  const MI_HINT = 'Леки нарушения и нарушения без клас по Регл. (ЕС) 2016/403';

  /** Counts of the violations of a list by class: MSI, VSI and SI as classified, MI for the other
   *  violations, warn for the cases for attention. */
  function classCounts(violations) {
    const out = { MSI: 0, VSI: 0, SI: 0, MI: 0, warn: 0, fine_bgn: 0 };
    for (const r of list(violations)) out[violationClass(r)]++;
    out.fine_bgn = summarize(violations).fine_bgn;
    return out;
  }

  /** The class key of one case: MSI, VSI, SI, MI or warn. */
  function violationClass(r) {
    if (!r || r.severity !== 'bad') return 'warn';
    return ['MSI', 'VSI', 'SI'].includes(r.eu) ? r.eu : 'MI';
  }

  /** The fine total and the counts by class of the period, beside the period buttons; a click shows the violations. */
  function worstHtml(v) {
    const viol = list(rec(v.time_report).violations);
    if (!rec(v.time_report).violations) return '';
    if (I.activitiesMissing(v)) {
      // Nothing was checked: no zeros that would read as a clean record.
      return '<button type="button" class="worst" data-tab="violations" title="Покажи нарушенията">' +
        '<span class="wfine">Глоби: ' + I.notCheckedHtml() + '</span></button>';
    }
    const c = classCounts(viol);
    const classes = CLASSES.map((k) => '<span class="wc eu eu-' + (k === 'MI' ? 'other' : k.toLowerCase()) +
      (c[k] ? '' : ' zero') + '"' + (k === 'MI' ? ' title="' + MI_HINT + '"' : '') + '>' + k + ' <b>' + c[k] + '</b></span>').join('');
    return '<button type="button" class="worst" data-tab="violations" title="Покажи нарушенията">' +
      '<span class="wfine">Глоби: <b>' + F.lv(c.fine_bgn) + '</b></span>' + classes +
      '<span class="wwarn">за внимание: <b>' + c.warn + '</b></span></button>';
  }

  function rangeHtml(s, v, from) {
    from = from || '';
    const choices = periodChoices(s, v);
    const days = list(v.days);
    const quick = choices.filter((c) => c.value !== '').map((c) => c.value);
    const buttons = choices.map((c) =>
      '<button type="button" class="pbtn' + (c.value === from ? ' active' : '') + '" data-from="' + esc(c.value) + '">' + c.label + '</button>').join('');
    const dateActive = from !== '' && !quick.includes(from);
    const limits = days.length ? ' min="' + esc(days[0].date) + '" max="' + esc(days[days.length - 1].date) + '"' : '';
    const field = '<label class="pdate' + (dateActive ? ' active' : '') + '">от дата ' +
      F.dateFieldHtml('fromDate', from.slice(0, 10), limits.replace(/ (min|max)=/g, ' data-$1=')) + '</label>';
    let note = '';
    if (from) {
      note = 'Нарушенията и пропуските преди ' + dt(from) + ' са скрити (вероятно вече проверени при предишното изтегляне). ' +
        'Анализът се прави върху всички данни, за да са верни почивките и седмиците около тази дата.';
    } else if (!prevDownload(s)) {
      note = 'Във файла няма дата на предишно изтегляне в рамките на данните — показва се всичко.';
    }
    return '<section class="card range"><div class="prow"><b>Период за проверка:</b> ' + buttons + field + worstHtml(v) + '</div>' +
      (note ? '<p class="note">' + note + '</p>' : '') + '</section>';
  }

  // ---- day timeline ---------------------------------------------------------------

  const DAY_CHUNK = 40;
  const LEVEL = { drive: 0, work: 0.25, avail: 0.5, rest: 0.7 };

  function isManual(seg, kind) {
    return kind === 'card' && !seg.card && !!seg.team;
  }

  const actOf = activityOf;

  function segHint(seg, kind) {
    let t = hhmm(seg.start) + '–' + hhmm(seg.end) + ' ' + actOf(seg).label + ' (' + hm(seg.minutes) + ')';
    if (seg.unknown) return t;
    if (!seg.card) t += ' — без карта' + (isManual(seg, kind) ? ' (ръчно въведено)' : '');
    else if (seg.team) t += ' — екипаж';
    return t;
  }

  /** The day graph of one slot: 1440 units wide, one per minute. */
  function timelineSvg(day, slot, height, kind) {
    slot = slot || 'driver';
    height = height || 34;
    const barTop = 4;
    const barH = height - 16;
    const bottom = barTop + barH;
    let body = '<rect x="0" y="' + barTop + '" width="1440" height="' + barH + '" fill="#f1f3f6"/>';
    for (const seg of list(day.segments)) {
      if (seg.slot !== slot) continue;
      const type = countedType(seg);
      const f = LEVEL[type] === undefined ? LEVEL.rest : LEVEL[type];
      const top = Math.round((barTop + f * barH) * 100) / 100;
      const color = seg.card || seg.unknown ? actOf(seg).color : NOCARD_COLOR;
      body += '<rect class="seg" x="' + seg.start + '" y="' + top + '" width="' + Math.max(0, seg.end - seg.start) +
        '" height="' + Math.round((bottom - top) * 100) / 100 + '" fill="' + color + '" data-type="' + esc(seg.type) + '"' +
        (seg.unknown ? ' data-unknown="1"' : '') + '><title>' +
        esc(segHint(seg, kind)) + '</title></rect>';
    }
    for (let h = 0; h <= 24; h += 2) {
      body += '<line x1="' + h * 60 + '" x2="' + h * 60 + '" y1="' + barTop + '" y2="' + (bottom + 2) +
        '" stroke="#9aa3b0" stroke-width="' + (h % 6 === 0 ? 2 : 1) + '" vector-effect="non-scaling-stroke"/>';
    }
    const hours = ['00', '03', '06', '09', '12', '15', '18', '21', '24']
      .map((h, i) => '<span style="left:' + i * 12.5 + '%">' + h + '</span>').join('');
    return '<div class="tl"><svg class="tl-svg" viewBox="0 0 1440 ' + height + '" preserveAspectRatio="none" height="' + height +
      '" role="img" aria-label="Дейности за ' + esc(dDate(day.date)) + '">' + body + '</svg><div class="tl-hours">' + hours + '</div></div>';
  }

  // ---- activity days tab ------------------------------------------------------------

  const dayIndexCache = new WeakMap();

  /** Places and work periods by local date, built once per view object. */
  function dayIndex(v) {
    let idx = dayIndexCache.get(v);
    if (idx) return idx;
    const places = new Map();
    const sorted = list(v.places).filter((p) => p && p.time).slice()
      .sort((a, b) => (a.time < b.time ? -1 : a.time > b.time ? 1 : 0));
    for (const p of sorted) {
      const d = ldate(p.time);
      if (!places.has(d)) places.set(d, []);
      places.get(d).push(p);
    }
    const periods = new Map();
    for (const wp of list(v.work_periods)) {
      if (!wp || !wp.missing) continue;
      for (const d of new Set([ldate(wp.start), ldate(wp.end)])) {
        if (!d) continue;
        if (!periods.has(d)) periods.set(d, []);
        periods.get(d).push(wp);
      }
    }
    idx = { places, periods };
    dayIndexCache.set(v, idx);
    return idx;
  }

  function placeTime(p) {
    const ms = parseISO(p.time);
    return Number.isNaN(ms) ? '' : hhmm(F.wall(ms).min);
  }

  function dayPlacesHtml(places) {
    if (!places || !places.length) return '';
    return '<div class="dplaces">' + places.map((p) =>
      '<span class="dplace" title="' + esc((p.entry ? p.entry + ' ' : '') + dt(p.time)) + '">' + (p.is_begin ? '▶' : '■') + ' ' +
      esc(p.country) + ' ' + placeTime(p) + '</span>').join(' ') + '</div>';
  }

  function missingMarker(periods) {
    if (!periods || !periods.length) return '';
    const begin = periods.some((p) => p.begin_state === 'missing');
    const end = periods.some((p) => p.end_state === 'missing');
    const what = [begin ? 'начало' : '', end ? 'край' : ''].filter(Boolean).join(' и ');
    return what ? '<div class="dmiss">⚠ липсва държава: ' + what + '</div>' : '';
  }

  function segTable(segments) {
    return table([
      { h: 'От', cell: (s) => hhmm(s.start) },
      { h: 'До', cell: (s) => hhmm(s.end) },
      { h: 'Продълж.', num: true, cell: (s) => hm(s.minutes) },
      { h: 'Дейност', cell: (s) => '<span style="color:' + actOf(s).color + '">' + actOf(s).sym + ' ' + esc(actOf(s).label) + '</span>' },
      { h: 'Карта', cell: (s) => (s.card ? 'поставена' : '<span class="muted">без карта</span>') },
      { h: 'Режим', cell: (s) => (s.team && s.card ? 'екипаж' : 'един водач') },
    ], segments);
  }

  function legendHtml() {
    return '<div class="legend">' + ORDER.map((k) =>
      '<span class="lg"><i style="background:' + ACT[k].color + '"></i>' + ACT[k].sym + ' ' + ACT[k].label + '</span>').join('') +
      '<span class="lg"><i style="background:' + NOCARD_COLOR + '"></i>Без карта</span>' +
      '<span class="lg"><i style="background:' + UNKNOWN.color + '"></i>' + UNKNOWN.label + '</span>' +
      '<span class="hint">Шофиране над 10 ч е в червено. Кликнете върху ден за подробности.</span></div>';
  }

  function periodTotalsHtml(days) {
    const sum = { drive: 0, work: 0, avail: 0, rest: 0 };
    let distance = 0;
    for (const d of days) {
      const t = rec(d.totals);
      for (const k of ORDER) sum[k] += Number(t[k]) || 0;
      distance += Number(d.distance) || 0;
    }
    const parts = ORDER.map((k) => ACT[k].label + ': <b style="color:' + ACT[k].color + '">' + hm(sum[k]) + '</b>');
    return '<div class="ptotals">Общо за ' + days.length + ' дни: ' + parts.join(' · ') +
      (distance > 0 ? ' · <b>Изминати: </b>' + km(distance) : '') + '</div>';
  }

  function dayRowHtml(d, v, idx, open, focus) {
    const kind = v.kind;
    const segs = list(d.segments);
    const codriver = segs.filter((s) => s.slot === 'codriver');
    const driver = segs.filter((s) => s.slot !== 'codriver');
    let sub = '';
    if (kind === 'card') sub = Number(d.distance) > 0 ? km(d.distance) : '';
    else if (d.odometer_midnight !== undefined && d.odometer_midnight !== null) sub = 'одом. ' + km(d.odometer_midnight);
    const left = '<div class="dleft"><div class="ddate">' + dDate(d.date) + ' <span class="muted">' + weekday(d.date) + '</span></div>' +
      (sub ? '<div class="dsub">' + sub + '</div>' : '') + dayPlacesHtml(idx.places.get(d.date)) + missingMarker(idx.periods.get(d.date)) + '</div>';
    let mid = '<div class="dmid">' + timelineSvg(d, 'driver', 34, kind);
    if (kind !== 'card' && codriver.length) mid += '<div class="codrv">Помощник:</div>' + timelineSvg(d, 'codriver', 24, kind);
    mid += '</div>';
    const t = rec(d.totals);
    const tot = '<div class="dtot">' + ORDER.map((k) =>
      '<span class="dt-' + k + (k === 'drive' && Number(t.drive) > 600 ? ' hot' : '') + '">' + ACT[k].short + ' <b>' + hm(Number(t[k]) || 0) + '</b></span>').join('') + '</div>';
    let detail = '';
    if (open) {
      detail = '<div class="ddetail"><h4>Слот шофьор</h4>' + segTable(driver);
      if (codriver.length) detail += '<h4>Слот помощник</h4>' + segTable(codriver);
      detail += '</div>';
    }
    return '<div class="day' + (open ? ' open' : '') + (focus ? ' focus' : '') + '" data-date="' + esc(d.date) + '"><div class="drow" tabindex="0" role="button" aria-expanded="' + !!open + '">' + left + mid + tot + '</div>' + detail + '</div>';
  }

  /** The activity-days tab; openDays is a Set of expanded dates. opts: {shown: rows drawn at first,
   *  focus: a date drawn highlighted (and drawn, however far down it is)}. Further rows are drawn by dayRowsHtml
   *  as the placeholder after the list comes into view. */
  function daysHtml(v, openDays, opts) {
    const days = list(v.days);
    if (!days.length) return '<p class="empty">Няма записи за дейности.</p>';
    const o = rec(opts);
    const newest = newestFirst(v);
    let shown = Number(o.shown) || DAY_CHUNK;
    const at = o.focus ? newest.findIndex((d) => d.date === o.focus) : -1;
    if (at >= 0) shown = Math.max(shown, at + 1 + DAY_CHUNK / 2);
    shown = Math.min(shown, newest.length);
    const limits = ' data-min="' + esc(days[0].date) + '" data-max="' + esc(days[days.length - 1].date) + '"';
    const jump = '<label class="djump">към ден ' + F.dateFieldHtml('dayJump', o.focus || '', limits) + '</label>';
    return legendHtml() + '<div class="dhead">' + periodTotalsHtml(days) + jump + '</div><div class="days">' +
      dayRowsHtml(v, openDays, 0, shown, o.focus) + '</div>' + moreRowsHtml(shown, newest.length);
  }

  /** The placeholder after the drawn rows, while rows remain. */
  function moreRowsHtml(shown, total) {
    return shown < total ? '<div class="dmore" data-next="' + shown + '">още ' + (total - shown) + ' дни…</div>' : '';
  }

  const newestCache = new WeakMap();
  function newestFirst(v) {
    let out = newestCache.get(v);
    if (!out) newestCache.set(v, (out = list(v.days).slice().reverse()));
    return out;
  }

  /** Rows start..end-1 of the days, newest first. */
  function dayRowsHtml(v, openDays, start, end, focus) {
    const idx = dayIndex(v);
    return newestFirst(v).slice(start, end).map((d) => dayRowHtml(d, v, idx, openDays && openDays.has(d.date), d.date === focus)).join('');
  }

  /** One day's row, by date; '' when the view has no such day. */
  function dayHtml(v, date, open, focus) {
    const d = newestFirst(v).find((x) => x.date === date);
    return d ? dayRowHtml(d, v, dayIndex(v), open, focus) : '';
  }

  /** Where a day stands in the list (newest first), -1 when it is not there. */
  function dayPosition(v, date) {
    return newestFirst(v).findIndex((d) => d.date === date);
  }

  // ---- raw-data tab ------------------------------------------------------------------

  function isEmptyValue(v) {
    if (v === null || v === undefined || v === '' || v === 0 || v === false) return true;
    if (Array.isArray(v)) return v.every(isEmptyValue);
    if (typeof v === 'object') return Object.keys(v).every((k) => k === 'verified' || isEmptyValue(v[k]));
    return false;
  }

  function shownEntries(v) {
    if (Array.isArray(v)) return v.map((x, i) => [String(i), x]);
    return Object.keys(v).filter((k) => k === 'verified' || !isEmptyValue(v[k])).map((k) => [k, v[k]]);
  }

  function isByteList(v) {
    return Array.isArray(v) && v.length > 64 && v.every((x) => typeof x === 'number');
  }

  /** One node of the raw tree; branch values are stored in reg and built when opened. */
  function rawNodeHtml(key, value, reg, open) {
    if (isByteList(value)) return '<div class="rleaf"><span class="rk">' + esc(key) + '</span>: ' + value.length + ' байта</div>';
    if (value !== null && typeof value === 'object') {
      const count = Array.isArray(value) ? '[' + value.length + ']' : '{' + shownEntries(value).length + '}';
      const id = reg.length;
      reg.push(value);
      return '<details class="rnode" data-rid="' + id + '"' + (open ? ' open data-built="1"' : '') + '><summary><span class="rk">' +
        esc(key) + '</span> <span class="rc">' + count + '</span></summary><div class="rkids">' +
        (open ? rawChildrenHtml(value, reg) : '') + '</div></details>';
    }
    const text = typeof value === 'string' ? '"' + esc(value) + '"' : esc(String(value));
    return '<div class="rleaf"><span class="rk">' + esc(key) + '</span>: <span class="rv">' + text + '</span></div>';
  }

  function rawChildrenHtml(value, reg) {
    return shownEntries(value).map(([k, x]) => rawNodeHtml(k, x, reg, false)).join('');
  }

  function rawHtml(entry, v, reg) {
    let out = '<p class="note">Пълното съдържание на файла, както е декодирано (празните блокове са скрити).</p><div class="rawtree">' +
      rawNodeHtml('root', entry.raw === undefined ? null : entry.raw, reg, true) + '</div>';
    const notes = list(v.parser_notes);
    if (notes.length) out += '<h3>Бележки от декодера</h3><div class="pnotes">' + notes.map((n) => '<div>' + esc(n) + '</div>').join('') + '</div>';
    return out;
  }

  const api = {
    prevDownload, defaultFrom, summarize, classCounts, violationClass, CLASSES, view, tabList, tabsHtml, table, headHtml, rangeHtml, periodChoices,
    timelineSvg, segHint, isManual, daysHtml, dayRowsHtml, dayHtml, dayPosition, moreRowsHtml, DAY_CHUNK, dayIndex, isEmptyValue, rawNodeHtml, rawChildrenHtml, rawHtml, badge,
  };
  root.KVReport = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
