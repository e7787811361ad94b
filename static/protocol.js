/* Kestrelview page: the driver protocol, an A4 acknowledgement of the infringements found.
 *
 * `drivers`, `pick` and `protocolHtml` are pure (the page and the Node tests run
 * them); `openDialog` runs the "📝 Протокол за водача" dialog. */
(function (root) {
  'use strict';

  const V = root.KVValues || (typeof require === 'function' ? require('./values.js') : null);
  const F = root.KVFormat || (typeof require === 'function' ? require('./format.js') : null);
  const R = root.KVReport || (typeof require === 'function' ? require('./report.js') : null);
  const C = root.KVCompany || (typeof require === 'function' ? require('./company.js') : null);
  const I = root.KVIncomplete || (typeof require === 'function' ? require('./incomplete.js') : null);
  const { list, rec } = V;
  const { esc, dt, ldate, dDate, hm, lv, eur, violationText } = F;

  const NOCARD = '__nocard';
  const NOCARD_NAME = 'Без карта в тахографа (шофиране без карта)';
  const PAGE_CSS = '@page { size: A4; margin: 15mm 14mm 16mm; }';
  const SIGN = 'Подпис: ……………………';

  function text(v) {
    return typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v);
  }

  /** The driver choices of a (filtered) summary: [{key, name, card}]. */
  function drivers(v) {
    if (!v) return [];
    if (v.kind === 'card') {
      const id = rec(v.identity);
      const card = text(id.card_number);
      return [{ key: card || 'card', name: text(id.name) || 'Водач', card }];
    }
    const out = list(v.drivers).map((d) => ({ key: text(rec(d).driver_card), name: text(rec(d).driver) || '—', card: text(rec(d).driver_card) }));
    if (list(rec(v.time_report).violations).some((x) => rec(x).rule === 'drive_without_card')) {
      out.push({ key: NOCARD, name: NOCARD_NAME, card: '' });
    }
    return out;
  }

  function choiceLabel(choice) {
    return choice.name + (choice.card ? ' · ' + choice.card : '');
  }

  /**
   * The violations of one protocol, sorted by time: severity "bad" (all with warn), of the chosen driver,
   * whose local date lies between from and to (YYYY-MM-DD texts, each optional, inclusive).
   */
  function pick(v, choice, opts) {
    const o = opts || {};
    const vu = v && v.kind !== 'card';
    const out = list(rec(v && v.time_report).violations).filter((x) => {
      if (!x || (x.severity !== 'bad' && !o.warn)) return false;
      if (vu) {
        if (choice.key === NOCARD) {
          if (x.rule !== 'drive_without_card') return false;
        } else if (text(x.driver_card) !== choice.key) {
          return false;
        }
      }
      const d = ldate(x.time);
      if (o.from && !(d && d >= o.from)) return false;
      if (o.to && !(d && d <= o.to)) return false;
      return true;
    });
    return out.sort((a, b) => (text(a.time) < text(b.time) ? -1 : text(a.time) > text(b.time) ? 1 : 0));
  }

  /** The dialog's information line. */
  function infoHtml(violations) {
    const s = R.summarize(violations);
    if (!s.bad && !s.warn) return 'Няма нарушения за този водач и период.';
    return 'Нарушения: <b>' + s.bad + '</b>' + (s.warn ? ', за внимание: ' + s.warn : '') +
      ' · ориентировъчни глоби: <b>' + lv(s.fine_bgn) + '</b>';
  }

  /** The seriousness cell: the class, "леко" for an unclassified minor case, "—" without a label. */
  function seriousness(x) {
    const K = root.KVCompliance;
    let t;
    if (K && typeof K.euBadge === 'function') t = K.euBadge(x);
    else if (x.eu_label === null || x.eu_label === undefined) t = '—';
    else t = '<span class="pbadge">' + (x.eu ? esc(x.eu) : 'леко') + '</span>';
    return t + (x.severity === 'bad' ? '' : '<div><i>за внимание</i></div>');
  }

  function fineCell(x) {
    if (x.severity !== 'bad' || !Number(x.fine_bgn)) return '—';
    return '<b>' + lv(x.fine_bgn) + '</b>' + (x.fine_ref ? '<div class="small">' + esc(x.fine_ref) + '</div>' : '');
  }

  function violationsTable(violations, fines) {
    const cols = [
      ['6%', '№', (x, i) => String(i + 1)],
      ['13%', 'Дата и час', (x) => dt(x.time)],
      ['', 'Нарушение', (x) => '<b>' + esc(x.category) + '</b><div class="small">' + violationText(x) + '</div>'],
      ['8%', 'Норма', (x) => hm(x.norm)],
      ['8%', 'Реално', (x) => hm(x.actual)],
      ['9%', 'Тежест (ЕС)', seriousness],
    ];
    if (fines) cols.push(['17%', 'Възможна глоба', fineCell]);
    const colgroup = '<colgroup>' + cols.map((c) => '<col' + (c[0] ? ' style="width:' + c[0] + '"' : '') + '>').join('') + '</colgroup>';
    const head = '<tr>' + cols.map((c) => '<th>' + c[1] + '</th>').join('') + '</tr>';
    const body = violations.map((x, i) => '<tr>' + cols.map((c) => '<td>' + c[2](x, i) + '</td>').join('') + '</tr>').join('');
    return '<table class="ptbl proto-tbl">' + colgroup + '<thead>' + head + '</thead><tbody>' + body + '</tbody></table>';
  }

  /**
   * The protocol printout. o: {v, choice, from, to, warn, fines, explain, number, company, today, fileName, keysLoaded}.
   * `today` is DD.MM.YYYY; `from`/`to` are YYYY-MM-DD or empty.
   */
  function protocolHtml(o) {
    const v = o.v;
    const card = v.kind === 'card';
    const choice = o.choice;
    const named = card || !!choice.card;
    const company = C.clean(o.company);
    const violations = pick(v, choice, o);
    const s = R.summarize(violations);
    const bound = (d) => (d ? '<b>' + dDate(d) + '</b>' : '<b>—</b>');

    let source;
    if (card) source = 'тахографската карта на водача № ' + esc(choice.card);
    else {
      source = 'бордовото устройство (тахографа) на МПС рег. № ' + esc(rec(v.overview).registration);
      if (choice.card) source += ', данни от карта на водача № ' + esc(choice.card);
    }
    let opening = 'Днес, ' + esc(o.today) + ', след проверка на данните от ' + source + ' за периода от ' + bound(o.from) +
      ' до ' + bound(o.to) + ', ';
    opening += named
      ? 'на водача <b>' + esc(choice.name) + '</b> бяха представени следните установени нарушения на Регламент (ЕО) № 561/2006, ' +
        'Регламент (ЕС) № 165/2014 и Директива 2002/15/ЕО:'
      : 'бяха установени следните случаи на управление на МПС без поставена карта на водача в тахографа (чл. 34, пар. 1 от ' +
        'Регламент (ЕС) № 165/2014). Водачът, управлявал МПС в посочените периоди, се запознава с тях:';

    let found;
    if (violations.length) {
      found = violationsTable(violations, o.fines) + '<p class="ptotal">Общо нарушения: ' + s.bad +
        (s.warn ? ' · за внимание: ' + s.warn : '') +
        (o.fines ? ' · възможни глоби за водача по ЗАвП: ' + lv(s.fine_bgn) + ' (≈ ' + eur(s.fine_eur) + ')' : '') + '</p>';
    } else if (I.activitiesMissing(v)) {
      found = '<p><b>' + I.NOT_CHECKED + '</b></p>';
    } else {
      found = '<p><b>За посочения период не са установени нарушения.</b></p>';
    }

    const explain = o.explain
      ? '<div class="pexplain"><b>Обяснения на водача:</b>' + '<div class="pline"></div>'.repeat(5) + '</div>'
      : '';
    const person = (company.Role || 'Отговорно лице') + ': ' + company.Person;
    const closing = '<div class="pclosing"><p>Водачът е запознат с установените нарушения и е инструктиран за спазване на изискванията ' +
      'за времето на управление, почивките и правилното използване на тахографа и картата на водача.</p><div class="psigns">' +
      '<div class="psign">' + (named ? 'Водач: ' + esc(choice.name) : '') + '<div>' + SIGN + '</div></div>' +
      '<div class="psign">' + esc(person) + '<div>' + SIGN + '</div></div></div></div>';

    const footer = '<div class="pfoot"><div>Часовете са в ' + F.tzLabel() + '. Тежестта е по Регламент (ЕС) 2016/403; глобите са ' +
      'ориентировъчни, по чл. 93б–93в от Закона за автомобилните превози (сумите в закона са в лв; € по курс 1,95583), и се ' +
      'налагат от контролните органи. Файл с данни: ' + esc(o.fileName) + (o.keysLoaded ? '' : ' (цифровите подписи не са проверени)') +
      '.</div><div class="pmade">Изготвено с Kestrelview</div></div>';

    const number = text(o.number).trim();
    return '<article class="pdoc proto">' + C.protocolBlockHtml(company) +
      '<h1 class="ptitle">ПРОТОКОЛ № ' + (number ? esc(number) : '______') + ' / ' + esc(o.today) + '</h1>' +
      '<p class="psubtitle">за запознаване на водача с установени нарушения на режима на управление, почивки и работно време</p>' +
      I.warningHtml(v, true) + '<p>' + opening + '</p>' + found + explain + closing + footer + '</article>';
  }

  // ---- the dialog ------------------------------------------------------------------

  let protoNumber = '';

  function todayText() {
    return dt(new Date().toISOString(), false);
  }

  /** Default dates: the analysis start (or the first day) to the last day, as YYYY-MM-DD. */
  function defaultRange(v, from) {
    const days = list(v.days);
    const first = days.length ? days[0].date : '';
    const last = days.length ? days[days.length - 1].date : '';
    return { from: (from && ldate(from)) || first, to: last };
  }

  /**
   * Opens the protocol dialog. ctx: {view() -> the current filtered summary, entry, print(html, css)}.
   */
  function openDialog(ctx) {
    const doc = root.document;
    const dlg = doc.getElementById('dlgProto');
    if (!dlg) return;
    const v = ctx.view();
    const choices = drivers(v);
    const sel = doc.getElementById('prDriver');
    sel.innerHTML = choices.map((c, i) => '<option value="' + i + '">' + esc(choiceLabel(c)) + '</option>').join('');
    const range = defaultRange(v, ctx.entry.from);
    const fromEl = doc.getElementById('prFrom');
    const toEl = doc.getElementById('prTo');
    fromEl.value = F.fieldDate(range.from);
    toEl.value = F.fieldDate(range.to);
    doc.getElementById('prNumber').value = protoNumber;
    const warnEl = doc.getElementById('prWarn');
    const finesEl = doc.getElementById('prFines');
    const explainEl = doc.getElementById('prExplain');
    warnEl.checked = false;
    finesEl.checked = true;
    explainEl.checked = true;

    // A field that holds no date is marked and leaves its end of the period open.
    const dateOf = (el) => {
      const date = F.parseFieldDate(el.value);
      el.classList.toggle('bad', date === null);
      return date || '';
    };
    const options = () => ({ from: dateOf(fromEl), to: dateOf(toEl), warn: warnEl.checked });
    const chosen = () => choices[Number(sel.value)] || choices[0];
    const refresh = () => {
      const c = chosen();
      doc.getElementById('prInfo').innerHTML = c ? infoHtml(pick(v, c, options())) : 'Няма нарушения за този водач и период.';
    };
    refresh();

    if (!dlg.hasAttribute('data-bound')) {
      dlg.setAttribute('data-bound', '1');
      for (const el of [sel, fromEl, toEl, warnEl]) el.addEventListener('change', () => dlg._kvRefresh && dlg._kvRefresh());
      doc.getElementById('prNumber').addEventListener('input', (e) => { protoNumber = e.target.value; });
      doc.getElementById('prCancel').addEventListener('click', () => dlg.close());
      doc.getElementById('prPrint').addEventListener('click', () => dlg._kvPrint && dlg._kvPrint());
      C.closeOnBackdrop(dlg);
    }
    dlg._kvRefresh = refresh;
    dlg._kvPrint = () => {
      const c = chosen();
      if (!c) return;
      protoNumber = doc.getElementById('prNumber').value;
      const html = protocolHtml(Object.assign(options(), {
        v, choice: c, fines: finesEl.checked, explain: explainEl.checked, number: protoNumber,
        company: C.load(), today: todayText(), fileName: ctx.entry.name, keysLoaded: !!v.keys_loaded,
      }));
      dlg.close();
      ctx.print(html, PAGE_CSS, 'print-proto');
    };
    if (!dlg.open) dlg.showModal();
    sel.focus();
  }

  const api = { NOCARD, NOCARD_NAME, PAGE_CSS, drivers, choiceLabel, pick, infoHtml, protocolHtml, defaultRange, openDialog };
  root.KVProtocol = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
