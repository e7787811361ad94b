/* Kestrelview page: the downloads made in the page (CSV of the activities, JSON of the decoded file).
 *
 * The text builders are pure; `download` is the only function that touches the DOM.
 * Node loads this file with require() for the unit tests. */
(function (root) {
  'use strict';

  const V = root.KVValues || (typeof require === 'function' ? require('./values.js') : null);
  const F = root.KVFormat || (typeof require === 'function' ? require('./format.js') : null);
  const R = root.KVReport || (typeof require === 'function' ? require('./report.js') : null);
  const { list } = V;
  const { ACT, UNKNOWN, dDate, hhmm, hm } = F;

  const BOM = '\uFEFF';
  const SEP = ';';
  const EOL = '\r\n';
  const CSV_TYPE = 'text/csv;charset=utf-8';


  /** The entry's name without its last extension ("a.b.ddd" -> "a.b"; a leading dot is not an extension). */
  function baseName(name) {
    const text = name === null || name === undefined ? '' : String(name);
    const i = text.lastIndexOf('.');
    return i > 0 ? text.slice(0, i) : text;
  }

  /** One CSV field: always quoted, inner quotes doubled; separators and line breaks stay inside the quotes. */
  function csvField(value) {
    const text = value === null || value === undefined ? '' : String(value);
    return '"' + text.replace(/"/g, '""') + '"';
  }

  /** The whole file: a UTF-8 byte-order mark (so that Excel reads Cyrillic), ";" between fields, CR LF between rows. */
  function csvText(rows, translate) {
    const t = typeof translate === 'function' ? translate : (x) => x;
    return BOM + rows.map((r) => r.map((f) => csvField(t(f === null || f === undefined ? '' : String(f)))).join(SEP)).join(EOL);
  }

  function yesNo(flag) {
    return flag ? 'да' : 'не';
  }

  /** Header and one row per segment of the local days, day by day, in each day's segment order. */
  function activityRows(v, zoneLabel) {
    const kind = v && v.kind;
    const rows = [[
      'Дата', 'Слот', 'От (' + zoneLabel + ')', 'До (' + zoneLabel + ')', 'Минути', 'Продължителност', 'Дейност', 'Карта',
      'Екипаж', 'Ръчно въведено',
    ]];
    const days = list(v && v.days).slice().sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
    for (const d of days) {
      for (const s of list(d.segments)) {
        const act = ACT[s.type];
        rows.push([
          dDate(d.date),
          s.slot === 'codriver' ? 'помощник' : 'шофьор',
          hhmm(s.start),
          hhmm(s.end),
          String(Number(s.minutes) || 0),
          hm(Number(s.minutes) || 0),
          s.unknown ? UNKNOWN.label : act ? act.label : (s.label || s.type || ''),
          yesNo(s.card),
          yesNo(s.team && s.card),
          yesNo(R.isManual(s, kind)),
        ]);
      }
    }
    return rows;
  }

  function activityCsv(v, zoneLabel, translate) {
    return csvText(activityRows(v, zoneLabel), translate);
  }

  function activityCsvName(name, lang) {
    return baseName(name) + (lang && lang !== 'bg' ? '_activities.csv' : '_дейности.csv');
  }

  function jsonText(raw) {
    return JSON.stringify(raw === undefined ? null : raw, null, 2);
  }

  function jsonName(name) {
    return baseName(name) + '.json';
  }

  /** Starts a download of the text through a temporary object address, released 2 s after the click. */
  function download(text, type, name) {
    const doc = root.document;
    const url = URL.createObjectURL(new Blob([text], { type }));
    const a = doc.createElement('a');
    a.href = url;
    a.download = name;
    doc.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 2000);
  }

  const api = {
    BOM, CSV_TYPE, baseName, csvField, csvText, activityRows, activityCsv, activityCsvName, jsonText, jsonName, download,
  };
  root.KVExports = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
