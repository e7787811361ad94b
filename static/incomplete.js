/* Kestrelview page: an incomplete download (cut short, or missing some of its
 * files) said at the top of the report and of the A4 printout, from the
 * summary's `incomplete` record. When the activities are missing, the
 * compliance views say that nothing was checked instead of showing 0.
 * Pure functions returning HTML text; the page and the Node tests run the same code. */
(function (root) {
  'use strict';

  const V = root.KVValues || (typeof require === 'function' ? require('./values.js') : null);
  const F = root.KVFormat || (typeof require === 'function' ? require('./format.js') : null);
  const { list, rec } = V;
  const { esc, dDate } = F;

  // The same words as the command line's (host/incomplete_text.cpp, kept equal by a unit test), so one dictionary translates both.
  const SECTIONS = {
    identity: 'идентификацията',
    activities: 'дейностите',
    vehicles: 'превозните средства',
    places: 'местата',
    events: 'събитията',
    faults: 'неизправностите',
    controls: 'контролите',
    specific_conditions: 'специфичните условия',
    gnss: 'GNSS позициите',
    borders: 'граничните преминавания',
    loads: 'товаренията и разтоварванията',
    overview: 'обзорът на устройството',
    technical: 'техническите данни',
    speed: 'подробната скорост',
    signatures: 'данните за проверка на подписите',
    other: 'други данни',
  };
  const NOT_CHECKED = 'не е проверено: дейностите липсват в изтеглянето';

  function gaps(summary) {
    const inc = rec(summary).incomplete;
    return inc && typeof inc === 'object' ? inc : null;
  }

  /** True when the download lacks its activities: the analysis had nothing to check. */
  function activitiesMissing(summary) {
    const inc = gaps(summary);
    return !!inc && list(inc.missing).includes('activities');
  }

  function words(keys) {
    return list(keys).map((k) => SECTIONS[k] || String(k)).join(', ');
  }

  /** The lines of the warning, in Bulgarian; empty for a complete download. */
  function warningLines(summary) {
    const inc = gaps(summary);
    if (!inc) return [];
    const lines = [];
    if (inc.cut) lines.push('Файлът е прекъснат преди края си.');
    if (list(inc.missing).length) lines.push('Липсват: ' + words(inc.missing));
    if (list(inc.partly).length) lines.push('Частично липсват: ' + words(inc.partly));
    if (list(inc.days).length) lines.push('Липсващи дни: ' + list(inc.days).map((d) => dDate(d)).join(', '));
    if (list(inc.files).length) lines.push('Непълни файлове: ' + list(inc.files).map(String).join(', '));
    if (activitiesMissing(summary)) {
      lines.push('Времената за шофиране, работа и почивка не са проверени: дейностите липсват в изтеглянето.');
    }
    lines.push('Показано е само това, което файлът съдържа.');
    return lines;
  }

  /** The warning box above the report (or, with print, on the printout's first page); '' when complete. */
  function warningHtml(summary, print) {
    const lines = warningLines(summary);
    if (!lines.length) return '';
    return '<div class="incwarn' + (print ? ' pinc' : '') + '" role="alert"><b class="inc-h">⚠ Непълно изтегляне</b>' +
      lines.map((l) => '<div>' + esc(l) + '</div>').join('') + '</div>';
  }

  /** "not checked" in place of a count, for the compliance views and the fine box. */
  function notCheckedHtml() {
    return '<span class="warning notchecked">' + NOT_CHECKED + '</span>';
  }

  const api = { activitiesMissing, warningLines, warningHtml, notCheckedHtml, NOT_CHECKED, SECTIONS };
  root.KVIncomplete = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
