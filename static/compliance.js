/* Kestrelview page: the compliance views of one open file.
 *
 * The countries, rests and violations tabs, the seriousness badges and fine
 * cells, and the column sets of their tables (the A4 printout and the driver
 * protocol use the same columns). Every function returns HTML text and
 * touches no DOM, so the page and the Node unit tests run the same code. */
(function (root) {
  'use strict';

  const V = root.KVValues || (typeof require === 'function' ? require('./values.js') : null);
  const F = root.KVFormat || (typeof require === 'function' ? require('./format.js') : null);
  const R = root.KVReport || (typeof require === 'function' ? require('./report.js') : null);
  const I = root.KVIncomplete || (typeof require === 'function' ? require('./incomplete.js') : null);
  const { list, rec, present } = V;
  const { esc, dt, dDate, hm, signHm, lv, eur, locText, violationText, cardTxt, toEuro } = F;

  function count(v) {
    return Number(v) || 0;
  }

  const DASH = '<span class="muted">—</span>';

  function span(cls, html, hint) {
    return '<span class="' + cls + '"' + (hint ? ' title="' + esc(hint) + '"' : '') + '>' + html + '</span>';
  }
  /** A local date and time that never breaks inside a table cell. */
  function when(iso) {
    const t = dt(iso);
    return t ? '<span class="nw">' + t + '</span>' : '';
  }
  /** The time of a row that belongs to a day: a link that opens that day in the days tab. */
  function dayLink(iso) {
    const t = when(iso);
    const date = F.ldate(iso);
    return t && date ? '<button type="button" class="golink" data-goday="' + esc(date) + '" title="Покажи деня">' + t + '</button>' : t;
  }
  function small(html) {
    return '<div class="small muted">' + html + '</div>';
  }

  // ---- seriousness and fines ------------------------------------------------

  const EU_CLASSES = ['MSI', 'VSI', 'SI'];
  const MINOR_HINT = 'Под прага на сериозните нарушения по Регл. (ЕС) 2016/403';

  function classBadge(level, hint) {
    const cls = EU_CLASSES.includes(level) ? 'eu-' + level.toLowerCase() : 'eu-other';
    return span('eu ' + cls, esc(level), hint);
  }

  /** The seriousness of a classified case: its class badge, "леко" below the threshold, "—" when unclassified. */
  function euBadge(r) {
    if (!r || r.eu_label === null || r.eu_label === undefined) return DASH;
    if (present(r.eu)) return classBadge(String(r.eu), String(r.eu_label) + ' · ' + (present(r.eu_ref) ? String(r.eu_ref) : ''));
    return span('eu eu-minor', 'леко', MINOR_HINT);
  }

  function euroOf(r) {
    return present(r.fine_eur) ? r.fine_eur : toEuro(count(r.fine_bgn));
  }

  /** The driver's fine of one case in leva, with the euro amount and the article below it. */
  function fineCell(r) {
    if (!r || !present(r.fine_bgn) || count(r.fine_bgn) === 0) return DASH;
    const ref = present(r.fine_ref) ? ' · ' + esc(r.fine_ref) : '';
    return '<div class="finecell"><b class="fine">' + lv(r.fine_bgn) + '</b>' + small('≈ ' + eur(euroOf(r)) + ref) + '</div>';
  }

  /** The fine total and the counts by seriousness of a time-report summary; "not checked" in their place when notChecked. */
  function fineSummaryHtml(summary, notChecked) {
    if (notChecked) {
      return '<div class="finebox"><div class="fb-part"><div class="fb-h">Ориентировъчни глоби за водача (ЗАвП)</div>' +
        '<div class="fb-total">' + I.notCheckedHtml() + '</div></div></div>';
    }
    const s = rec(summary);
    const byEu = rec(s.by_eu);
    const total = count(s.fine_bgn);
    const totalEur = present(s.fine_eur) ? s.fine_eur : toEuro(total);
    const classes = EU_CLASSES.map((c) =>
      '<span class="fb-class">' + classBadge(c, '') + ' <b>' + count(byEu[c]) + '</b></span>').join('');
    return '<div class="finebox">' +
      '<div class="fb-part"><div class="fb-h">Ориентировъчни глоби за водача (ЗАвП)</div>' +
      '<div class="fb-total">' + lv(total) + '</div><div class="fb-eur">≈ ' + eur(totalEur) + '</div></div>' +
      '<div class="fb-part"><div class="fb-h">Тежест по Регл. (ЕС) 2016/403</div><div class="fb-classes">' + classes + '</div></div>' +
      '</div>';
  }

  // ---- status texts --------------------------------------------------------------

  const REST_STATUS = {
    ok: ['good', '✔ OK'],
    warn: ['warning', '△ допустимо'],
    bad: ['bad', '✖ нарушение'],
    info: ['muted', 'i'],
  };
  const CASE_STATUS = {
    bad: ['bad', '✖ нарушение'],
    warn: ['warning', '△ внимание'],
    ok: ['good', '✔ OK'],
  };

  function statusText(table, status) {
    const s = table[status];
    return s ? span(s[0], s[1]) : esc(status);
  }
  const restStatus = (status) => statusText(REST_STATUS, status);
  const caseStatus = (status) => statusText(CASE_STATUS, status);

  function noteLine(note, format) {
    return present(note) ? small(format(note)) : '';
  }

  /** The colour class of a duration: bad above `bad` minutes, warning above `warn` minutes. */
  function tone(minutes, bad, warn) {
    if (!present(minutes)) return '';
    const m = Number(minutes);
    if (m > bad) return 'bad';
    if (warn !== undefined && m > warn) return 'warning';
    return '';
  }
  function tonedHm(tag, minutes, bad, warn) {
    const cls = tone(minutes, bad, warn);
    return '<' + tag + (cls ? ' class="' + cls + '"' : '') + '>' + hm(minutes) + '</' + tag + '>';
  }

  // ---- column sets ------------------------------------------------------------------

  const drvCol = { h: 'Водач', cell: (r) => (present(r.driver) ? esc(r.driver) : DASH) };

  function withDriver(isVu, cols) {
    return isVu ? [drvCol].concat(cols) : cols;
  }

  function restVerdict(r) {
    let out = restStatus(r.status);
    if (r.crew) out += ' ' + span('badge crew', 'екипаж', 'Екипно управление (двама водачи)');
    if (present(r.rule)) {
      out += ' ' + euBadge(r);
      if (count(r.fine_bgn) !== 0) out += ' <b class="fine">' + lv(r.fine_bgn) + '</b>';
    }
    return out + noteLine(r.note, locText);
  }

  function restCols(isVu, linked) {
    return withDriver(isVu, [
      { h: 'Начало', cell: (r) => (linked ? dayLink(r.start) : when(r.start)) },
      { h: 'Край', cell: (r) => when(r.end) },
      { h: 'Вид почивка', cell: (r) => esc(r.kind) },
      { h: 'Реално', num: true, cell: (r) => '<b>' + hm(r.minutes) + '</b>' + (count(r.nodata) ? small(hm(r.nodata) + ' без карта') : '') },
      { h: 'Норма', num: true, cell: (r) => (present(r.norm) ? hm(r.norm) : '') },
      { h: 'Разлика', num: true, cell: (r) => (present(r.diff) ? span(Number(r.diff) < 0 ? 'bad' : 'good', signHm(r.diff)) : '') },
      { h: 'Работа преди нея', num: true, cell: (r) => hm(r.since_prev) },
      { h: 'Оценка', cell: restVerdict },
    ]);
  }

  function breakCols(isVu, linked) {
    return withDriver(isVu, [
      { h: 'Начало на шофирането', cell: (r) => (linked ? dayLink(r.start) : when(r.start)) },
      { h: '4:30 изтекли в', cell: (r) => when(r.exceeded_at) },
      { h: 'Край без почивка', cell: (r) => when(r.end) },
      { h: 'Шофиране без 45 мин почивка', num: true, cell: (r) => '<b>' + hm(r.drive) + '</b>' },
      { h: 'Над 4:30', num: true, cell: (r) => (present(r.over) ? span('bad', '+' + hm(r.over)) : '') },
      { h: 'Тежест (ЕС)', cell: euBadge },
      { h: 'Глоба (водач)', num: true, cell: fineCell },
    ]);
  }

  function violCols(isVu, linked) {
    return withDriver(isVu, [
      { h: 'Време', cell: (r) => (linked ? dayLink(r.time) : when(r.time)) },
      { h: 'Вид', cell: (r) => '<b>' + esc(r.category) + '</b>' },
      { h: 'Описание', cls: 'desc', cell: (r) => violationText(r) },
      // The description states the norm and the actual value too; where room is short these two go.
      { h: 'Норма', num: true, cls: 'sec', cell: (r) => hm(r.norm) },
      { h: 'Реално', num: true, cls: 'sec', cell: (r) => hm(r.actual) },
      { h: 'Разлика', num: true, cell: (r) => (present(r.over) ? span(r.severity === 'bad' ? 'bad' : 'warning', signHm(r.over)) : '') },
      { h: 'Оценка', cell: (r) => caseStatus(r.severity) },
      { h: 'Тежест (ЕС)', cell: euBadge },
      { h: 'Глоба (водач)', num: true, cls: 'fine', cell: (r) => (r.severity === 'bad' ? fineCell(r) : DASH) },
    ]);
  }

  function periodCols(isVu, linked) {
    return withDriver(isVu, [
      { h: 'Начало', cell: (r) => (linked ? dayLink(r.start) : when(r.start)) },
      { h: 'Край', cell: (r) => when(r.end) },
      { h: 'Шофиране', num: true, cell: (r) => tonedHm('b', r.drive, 600, 540) },
      { h: 'Друга работа', num: true, cell: (r) => hm(r.work) },
      { h: 'Разположение', num: true, cell: (r) => hm(r.avail) },
      { h: 'Работно време', num: true, cell: (r) => hm(r.working) },
      { h: 'Дежурство (начало–край)', num: true, cell: (r) => hm(r.duty) },
      { h: 'Оценка', cell: (r) => caseStatus(r.status) + noteLine(r.note, esc) },
    ]);
  }

  function weekCols(isVu) {
    return withDriver(isVu, [
      { h: 'Седмица', cell: (r) => dDate(r.week) + ' – ' + dDate(r.week_end) },
      { h: 'Шофиране', num: true, cell: (r) => tonedHm('b', r.drive, 3360) },
      { h: 'Шофиране 2 седм.', num: true, cell: (r) => (present(r.two_weeks) ? tonedHm('span', r.two_weeks, 5400) : '') },
      { h: 'Друга работа', num: true, cell: (r) => hm(r.work) },
      { h: 'Разположение', num: true, cell: (r) => hm(r.avail) },
      { h: 'Работно време', num: true, cell: (r) => tonedHm('b', r.working, 3600, 2880) },
      { h: 'Оценка', cell: (r) => caseStatus(r.status) + noteLine(r.note, esc) },
    ]);
  }

  // ---- shared pieces of the tabs ---------------------------------------------------

  function isVuView(v) {
    return rec(v).kind !== 'card';
  }

  function toggleHtml(id, checked, label) {
    return '<label class="toggle"><input type="checkbox" id="' + id + '"' + (checked ? ' checked' : '') + '> ' + label + '</label>';
  }

  function badges(items) {
    return '<div class="badges">' + items.join('') + '</div>';
  }
  const badge = (cls, text, hint) => R.badge(cls, text, hint);
  const goodOrBad = (n) => (n > 0 ? 'bad' : 'good');

  function note(html) {
    return '<p class="note">' + html + '</p>';
  }

  function section(title, html) {
    return '<h3 class="csec">' + title + '</h3>' + html;
  }

  // ---- countries tab -------------------------------------------------------------------

  const OVERWRITTEN_HINT = 'Картата пази ограничен брой записи за държави; по-старите се презаписват от новите. Това не е пропуск на водача.';

  function stateCell(state, entry) {
    switch (state) {
      case 'ok': {
        const e = rec(entry);
        return span('good', '✔ ' + esc(e.country) + ' ' + dt(e.time)) + (present(e.entry) ? small(esc(e.entry)) : '');
      }
      case 'missing': return span('bad', '✖ НЕ Е ВЪВЕДЕНА');
      case 'unknown': return span('muted', 'преди началото на данните');
      case 'ongoing': return span('muted', 'периодът още тече');
      case 'nowd': return span('muted', 'изваждането на картата не е записано');
      case 'overwritten': return span('muted', 'записът е презаписан в картата', OVERWRITTEN_HINT);
      default: return esc(state);
    }
  }

  function countryCols(isVu) {
    const cols = [];
    if (isVu) {
      cols.push({ h: 'Водач', cell: (r) => (present(r.name) ? esc(r.name) : DASH) + (cardTxt(r.card) ? small(cardTxt(r.card)) : '') });
    }
    cols.push(
      { h: 'Начало на периода', cell: (r) => when(r.start) },
      { h: 'Край на периода', cell: (r) => (present(r.end) ? when(r.end) : '—') },
      { h: 'Продълж.', num: true, cell: (r) => hm(r.minutes) },
    );
    if (!isVu) cols.push({ h: 'Шоф.', num: true, cell: (r) => hm(r.drive) });
    cols.push(
      { h: '▶ Държава начало', cell: (r) => stateCell(r.begin_state, r.begin) },
      { h: '■ Държава край', cell: (r) => stateCell(r.end_state, r.end_entry) },
    );
    return cols;
  }

  function countriesIntro(isVu) {
    if (!isVu) {
      return note('Работният ден е периодът между две почивки от поне 7 часа. За всеки период се търси въведена държава за ' +
        '<b>начало</b> (до 3 ч преди първата дейност) и за <b>край</b> (до 3 ч след последната).');
    }
    return note('Проверява се всяка смяна на водач в това превозно средство: при поставяне на картата трябва да е въведена ' +
      'държава на <b>начало</b>, а при изваждането ѝ — държава на <b>край</b>, с картата на същия водач. Повторно поставяне ' +
      'на картата по-малко от 7 ч след изваждането (без дневна почивка между тях) е същата смяна и не изисква нова държава.');
  }

  function coverageNote(v, periods) {
    const pc = rec(v.place_coverage);
    if (pc.full !== true) return '';
    const kept = present(pc.capacity) ? pc.capacity : pc.count;
    const over = periods.filter((p) => p.begin_state === 'overwritten' || p.end_state === 'overwritten').length;
    return '<p class="note covnote">Картата пази само последните ' + esc(kept) + ' записа за държави (най-старият е от ' +
      dt(pc.oldest) + '); по-старите записи са презаписани от самата карта. Работните периоди преди тази дата' +
      (over ? ' (<b>' + over + '</b>)' : '') + ' не могат да бъдат проверени и не се броят за пропуски. ' +
      'Те могат да се проверят във файла от предишното изтегляне.</p>';
  }

  /** The countries tab; opts.onlyMissing lists only the periods with a missing entry. */
  function countriesHtml(v, opts) {
    const isVu = isVuView(v);
    const onlyMissing = !!rec(opts).onlyMissing;
    const periods = list(rec(v).work_periods).filter((p) => p && typeof p === 'object');
    const missing = periods.filter((p) => p.missing);
    const unit = isVu ? ' сесии' : ' работни периода';
    const n = missing.length;
    const m = periods.length;
    const headline = I.activitiesMissing(v) ? I.notCheckedHtml() : n
      ? span('bad', 'Пропуснати: ' + n + ' от ' + m + unit) +
        ' · глоба до ' + lv(n * 100) + ' (100 лв за всеки работен ден, чл. 93в, ал. 16 ЗАвП)'
      : span('good', 'Няма пропуснати въвеждания (' + m + unit + ')');
    const rows = onlyMissing ? missing : periods;
    const empty = onlyMissing ? 'Няма пропуснати въвеждания.' : 'Няма работни периоди.';
    return '<div class="compliance countries">' + countriesIntro(isVu) + coverageNote(v, periods) +
      '<div class="chead"><span class="cline">' + headline + '</span>' +
      toggleHtml('onlyMissing', onlyMissing, 'покажи само пропуснатите') + '</div>' +
      R.table(countryCols(isVu), rows, empty) +
      note('„Преди началото на данните“ / „периодът още тече“ не са пропуски — началото или краят просто не попадат в ' +
        'изтегления файл. Проверката е помощна; при съмнение вижте раздел „Места“.') + '</div>';
  }

  // ---- rests tab ---------------------------------------------------------------------------

  /** The rests tab; opts.restOnlyBad lists only reduced rests and violations. */
  function restsHtml(v, opts) {
    const isVu = isVuView(v);
    const onlyBad = !!rec(opts).restOnlyBad;
    const rr = rec(rec(v).rest_report);
    const s = rec(rr.summary);
    const rests = list(rr.rests).filter((r) => r && typeof r === 'object');
    const breaks = list(rr.breaks).filter((r) => r && typeof r === 'object');
    const shown = onlyBad ? rests.filter((r) => r.status === 'bad' || r.status === 'warn') : rests;
    let out = '<div class="compliance rests">';
    if (isVu) {
      out += note('Почивките се оценяват за всеки водач поотделно — по времето, през което картата му е била в тахографа на ' +
        'това превозно средство. Пълната проверка на водача се прави от файла на неговата карта.');
    }
    out += note('Норми по Регл. (ЕО) 561/2006: сравнява се всяка почивка от поне 3 ч. Дневна почивка 11 ч (намалена 9 ч — ' +
      'най-много 3 пъти между две седмични почивки; разделена 3 ч + 9 ч), седмична почивка 45 ч (намалена 24 ч). Дневната ' +
      'почивка трябва да е взета в рамките на 24 ч от края на предишната, седмичната — до 6×24 ч след предишната. ' +
      'Периодите без карта се броят за почивка.');
    const warn = count(s.warn);
    const bad = count(s.bad);
    const bb = count(s.breaks_bad);
    out += I.activitiesMissing(v) ? badges([I.notCheckedHtml()]) : badges([
      badge('', 'Дневни: ' + count(s.daily)),
      badge('', 'Седмични: ' + count(s.weekly)),
      badge(warn > 0 ? 'warn' : '', 'Намалени/компенсации: ' + warn),
      badge(goodOrBad(bad), 'Нарушения при почивките: ' + bad),
      badge(goodOrBad(bb), 'Шофиране над 4:30 без 45 мин: ' + bb),
    ]);
    out += '<div class="chead">' + toggleHtml('restOnlyBad', onlyBad, 'покажи само намалени и нарушения') + '</div>';
    const hidden = list(rr.outside).filter((r) => r && r.status === 'bad').length;
    // The hidden ones are older than the period: they would follow the list.
    out += section('Дневни и седмични почивки', R.table(restCols(isVu, true), shown, 'Няма почивки за показване.') + outsideHtml(hidden));
    out += section('Прекъсвания при шофиране (45 мин след 4:30 ч, може 15 + 30 мин)',
      R.table(breakCols(isVu, true), breaks, 'Няма случаи на шофиране над 4:30 ч без нужното прекъсване.'));
    out += note('Взети са предвид екипното управление, почивките на ферибот или влак (чл. 9) и записаното от тахографа ' +
      'условие „извън обхвата“. Оценката е помощна; окончателната преценка е на отговорното лице.');
    return out + '</div>';
  }

  // ---- violations tab ------------------------------------------------------------------------

  function violationNotes(isVu) {
    let out = '';
    if (isVu) {
      out += note('Анализът е по водачи и ползва само времето, през което картата на водача е била в тахографа на това ' +
        'превозно средство. Времето в друго превозно средство тук изглежда като почивка, затова пълната проверка се прави ' +
        'от файла на картата на водача. Шофирането без карта в слота е отделно нарушение.');
    }
    out += note('Приложени правила: Регл. (ЕО) 561/2006 — дневно шофиране 9 ч (до 10 ч два пъти седмично), седмично 56 ч, ' +
      'за две поредни седмици 90 ч, непрекъснато 4:30 ч, след което прекъсване 45 мин (може 15 + 30 мин); Дир. 2002/15/ЕО — ' +
      'работно време до 60 ч седмично и средно 48 ч за период до 4 месеца, прекъсване 30 мин след 6 ч и 45 мин след 9 ч ' +
      'работа, на части от поне 15 мин. Седмицата е от понеделник 00:00 до неделя 24:00 UTC (в България от понеделник ' +
      '02:00 зимно и 03:00 лятно време). Работният ден е времето между две почивки от поне 7 ч. Нарушенията при почивките ' +
      'са включени.');
    out += note('Нощен труд (22:00–06:00 българско време): най-много 10 ч работно време в работния ден. Превишенията до 1 ч ' +
      '(или до 2 ч след 30-минутно прекъсване) точно преди седмична почивка са показани само за внимание — като възможно ' +
      'изключение по чл. 12. Седмиците с пътуване до държава от AETR извън ЕС са отбелязани с „AETR“.');
    return out;
  }

  function violationBadges(s) {
    const bad = count(s.bad);
    const warn = count(s.warn);
    const fullWeeks = count(s.full_weeks);
    const items = [badge(goodOrBad(bad), 'Нарушения: ' + bad)];
    for (const [cat, n] of Object.entries(rec(s.by_category))) items.push(badge('bad', esc(cat) + ': ' + count(n)));
    items.push(badge(warn > 0 ? 'warn' : '', 'За внимание: ' + warn));
    items.push(badge('', 'Средно работно време/седм.: ' + (fullWeeks > 0 ? hm(s.avg_week_working) : '—') +
      ' (' + fullWeeks + ' пълни седм.)'));
    return badges(items);
  }

  const VIOL_SORTS = [['time', 'време'], ['class', 'тежест'], ['fine', 'глоба']];
  const VIOL_CLASSES = [['', 'всички'], ['MSI', 'MSI'], ['VSI', 'VSI'], ['SI', 'SI'], ['MI', 'MI'], ['warn', 'за внимание']];
  const CLASS_RANK = { MSI: 0, VSI: 1, SI: 2, MI: 3, warn: 4 };

  // Newest first, as the engine lists them.
  const byTime = (a, b) => (String(a.time || '') > String(b.time || '') ? -1 : String(a.time || '') < String(b.time || '') ? 1 : 0);

  /** The cases in the chosen order: by time (the newest first), by class (the gravest first) or by fine
   *  (the highest first); the newer case comes first among equals. */
  function sortViolations(rows, sort) {
    const fine = (r) => (r.severity === 'bad' ? count(r.fine_bgn) : 0);
    const rank = (r) => CLASS_RANK[R.violationClass(r)];
    const cmp = {
      time: byTime,
      class: (a, b) => rank(a) - rank(b) || byTime(a, b),
      fine: (a, b) => fine(b) - fine(a) || byTime(a, b),
    }[sort] || byTime;
    return rows.slice().sort(cmp);
  }

  function choiceHtml(id, label, choices, value) {
    return '<label class="choice">' + label + ' <select id="' + id + '">' + choices.map(([k, text]) =>
      '<option value="' + esc(k) + '"' + (k === value ? ' selected' : '') + '>' + text + '</option>').join('') + '</select></label>';
  }

  /** Where the period hides violations: how many, and the way to show them all. */
  function outsideHtml(n) {
    if (!n) return '';
    return '<p class="outside">още ' + n + ' нарушения извън периода — <button type="button" class="linkbtn" data-showall>покажи всички</button></p>';
  }

  /** The violations tab; opts: violShowWarn also lists the cases for attention, violSort ('time', 'class',
   *  'fine') orders them, violClass ('MSI', 'VSI', 'SI', 'MI', 'warn' or '') keeps one class. */
  function violationsHtml(v, opts) {
    const isVu = isVuView(v);
    const o = rec(opts);
    const showWarn = o.violShowWarn === undefined ? true : !!o.violShowWarn;
    const tr = rec(rec(v).time_report);
    const s = rec(tr.summary);
    const violations = list(tr.violations).filter((r) => r && typeof r === 'object');
    const cls = VIOL_CLASSES.some(([k]) => k === o.violClass) ? o.violClass : '';
    const sort = VIOL_SORTS.some(([k]) => k === o.violSort) ? o.violSort : 'time';
    let shown = showWarn || cls === 'warn' ? violations : violations.filter((r) => r.severity === 'bad');
    if (cls) shown = shown.filter((r) => R.violationClass(r) === cls);
    shown = sortViolations(shown, sort);
    const hidden = list(tr.outside).filter((r) => r && r.severity === 'bad').length;
    const notChecked = I.activitiesMissing(v);
    let out = '<div class="compliance violations">' + violationNotes(isVu) + fineSummaryHtml(s, notChecked) +
      (notChecked ? '' : violationBadges(s));
    out += '<div class="chead">' + toggleHtml('violShowWarn', showWarn, 'покажи и случаите „за внимание“') +
      choiceHtml('violSort', 'подреди по', VIOL_SORTS, sort) + choiceHtml('violClass', 'клас', VIOL_CLASSES, cls) + '</div>';
    out += section('Нарушения',
      R.table(violCols(isVu, true), shown, notChecked ? I.NOT_CHECKED
        : cls ? 'Няма нарушения от този клас.' : 'Не са открити нарушения на времената за шофиране и работа.') +
      outsideHtml(hidden));
    out += section('По седмици', R.table(weekCols(isVu), list(tr.weeks)));
    out += section('По работни дни', R.table(periodCols(isVu, true), list(tr.periods)));
    out += note('Взети са предвид: екипното управление (почивка 9 ч в рамките на 30 ч и прекъсвания в движещото се ' +
      'превозно средство), фериботът или влакът (чл. 9), условието „извън обхвата“ от записите на тахографа и ' +
      'компенсирането на намалените седмични почивки. Не са взети предвид напълно: изключението по чл. 12 (случаите ' +
      'са само за внимание), нощният труд (проверява се само границата от 10 ч работно време), условието за четири ' +
      'седмични почивки в четири седмици след две поредни намалени и особените правила на AETR (седмиците само се ' +
      'отбелязват). Глобите са по чл. 93б и ' +
      '93в ЗАвП за водача (превозвачът отговаря отделно), в лева, с евро по курс 1,95583. Тежестта е по Регл. (ЕС) ' +
      '2016/403. Резултатът е ориентировъчен; окончателната преценка е на контролния орган.');
    return out + '</div>';
  }

  const api = {
    euBadge, fineCell, fineSummaryHtml, restCols, breakCols, violCols, periodCols, weekCols,
    countriesHtml, restsHtml, violationsHtml, sortViolations, restStatus, caseStatus, stateCell,
  };
  root.KVCompliance = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
