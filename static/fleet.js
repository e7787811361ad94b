/* Kestrelview page: the company table. A folder of downloads, each file's brief from the host, the
 * downloads of one card or vehicle merged by the host, one row per card and per vehicle unit.
 *
 * The table, its order and filters, the CSV rows and the A4 printout are pure functions (the Node
 * tests run them); `scan` talks to the host through the functions it is given. */
(function (root) {
  'use strict';

  const V = root.KVValues || (typeof require === 'function' ? require('./values.js') : null);
  const F = root.KVFormat || (typeof require === 'function' ? require('./format.js') : null);
  const D = root.KVDeadlines || (typeof require === 'function' ? require('./deadlines.js') : null);
  const M = root.KVMerge || (typeof require === 'function' ? require('./merge.js') : null);
  const C = root.KVCompany || (typeof require === 'function' ? require('./company.js') : null);
  const { list, rec, text, datePart } = V;
  const { esc, dt, dDate, lv, eur } = F;

  const MAX_FILES = 5000;
  // Days before the due date from which a download shows as due (as on the deadlines card).
  const DUE_SOON = { card: 7, vu: 14 };

  // ---- the files of a folder ------------------------------------------------------------

  /** The path of a file inside the chosen folder, as the order of the rows and the list of bad files use it. */
  function pathOf(file) {
    return text(file.path) || text(file.webkitRelativePath) || text(file.name);
  }

  function hasExtension(name, extensions) {
    const i = name.lastIndexOf('.');
    return i > 0 && list(extensions).includes(name.slice(i).toLowerCase());
  }

  /** Every file of a dropped item, its folders searched recursively; each file gets .path. */
  async function filesOfEntry(entry, prefix) {
    if (entry.isFile) {
      const file = await new Promise((ok, fail) => entry.file(ok, fail));
      file.path = prefix + entry.name;
      return [file];
    }
    if (!entry.isDirectory) return [];
    const reader = entry.createReader();
    const out = [];
    for (;;) {
      const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
      if (!batch.length) break;
      for (const e of batch) out.push(...(await filesOfEntry(e, prefix + entry.name + '/')));
    }
    return out;
  }

  /** The files of a drop; folder: whether a folder was among the items. */
  async function filesOfDrop(dataTransfer) {
    const items = Array.from((dataTransfer && dataTransfer.items) || []);
    const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null)).filter(Boolean);
    if (!entries.some((e) => e.isDirectory)) return { folder: false, files: Array.from((dataTransfer && dataTransfer.files) || []) };
    const files = [];
    for (const e of entries) files.push(...(await filesOfEntry(e, '')));
    return { folder: true, files };
  }

  /** Names sorted by code point within a folder, as the command line orders them. */
  function byPath(a, b) {
    const x = pathOf(a);
    const y = pathOf(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }

  // ---- rows -------------------------------------------------------------------------------

  /**
   * The groups of the analysed files, in the order of their first file: the downloads of one card or one
   * vehicle together when they are 2 to MAX_MERGE; a file without an identity, a failed one and the files of a
   * larger group alone. items: [{brief} | {error}].
   */
  function groupsOf(items) {
    const groups = [];
    const index = new Map();
    items.forEach((it, i) => {
      const b = it.brief;
      if (!b || !b.key) {
        groups.push([i]);
        return;
      }
      const k = b.kind + '\u0000' + b.key;
      if (!index.has(k)) {
        index.set(k, groups.length);
        groups.push([]);
      }
      groups[index.get(k)].push(i);
    });
    return groups.flatMap((g) => (g.length > M.MAX_MERGE ? g.map((i) => [i]) : [g]));
  }

  // A gap runs from the last day one download holds to the first day of the next: the days between are missing.
  function gapDays(gaps) {
    return list(gaps).reduce((n, g) => n + Math.max(0, D.daysBetween(text(rec(g).from), text(rec(g).to)) - 1), 0);
  }

  function daysText(n) {
    return n === 1 ? '1 ден' : n + ' дни';
  }

  /** The next download's due date and state (ok, warn, bad) from the last download: 28 days for a card, 90 for a unit. */
  function dueOf(kind, download, today) {
    const last = datePart(download);
    if (!last) return { due: '', state: 'bad' };
    const card = kind === 'card';
    const item = D.dueItem('', D.addDays(last, card ? D.CARD_MAX : D.VU_MAX), card ? DUE_SOON.card : DUE_SOON.vu, today);
    return { due: item.due, state: item.state };
  }

  /** One row of the table from a brief (of one download or a merged history); files: the downloads it stands for. */
  function rowOf(brief, files, today) {
    const b = rec(brief);
    const s = rec(b.summary);
    const card = b.kind === 'card';
    const due = dueOf(b.kind, b.download, today);
    return {
      kind: card ? 'card' : 'vu',
      name: text(card ? b.name : b.registration),
      number: text(card ? b.card_number : b.vin),
      holder: text(b.holder),
      from: text(b.from),
      to: text(b.to),
      active: Number(b.active_days) || 0,
      days: Number(b.days) || 0,
      msi: Number(s.MSI) || 0,
      vsi: Number(s.VSI) || 0,
      si: Number(s.SI) || 0,
      mi: Number(s.minor) || 0,
      fineBgn: Number(s.fine_bgn) || 0,
      fineEur: Number(s.fine_eur) || 0,
      notChecked: !!b.not_checked,
      incomplete: text(b.incomplete),
      download: text(b.download),
      prevDownload: text(b.prev_download),
      due: due.due,
      dueState: due.state,
      gaps: list(b.gaps),
      gapDays: gapDays(b.gaps),
      noData: Number(b.days_without_data) || 0,
      files: list(files),
    };
  }

  const SORT_KEYS = {
    who: (r) => r.name + ' ' + r.number,
    period: (r) => r.from,
    active: (r) => r.active,
    msi: (r) => r.msi,
    vsi: (r) => r.vsi,
    si: (r) => r.si,
    mi: (r) => r.mi,
    fine: (r) => r.fineBgn,
    download: (r) => r.download,
    due: (r) => r.due || '0',
    gaps: (r) => r.gapDays + r.noData,
    files: (r) => r.files.length,
  };

  /** The rows in the order of a column (dir 1 ascending, -1 descending); equal ones keep their order. */
  function sortRows(rows, key, dir) {
    const get = SORT_KEYS[key] || SORT_KEYS.who;
    const d = dir < 0 ? -1 : 1;
    return rows.map((r, i) => [r, i]).sort((a, b) => {
      const x = get(a[0]);
      const y = get(b[0]);
      const c = x < y ? -1 : x > y ? 1 : 0;
      return c ? c * d : a[1] - b[1];
    }).map((p) => p[0]);
  }

  /** The rows whose text holds the filter (any case), and with dueOnly only those due or overdue. */
  function filterRows(rows, filter, dueOnly) {
    const q = text(filter).trim().toLowerCase();
    return rows.filter((r) => {
      if (dueOnly && r.dueState === 'ok') return false;
      if (!q) return true;
      const hay = [r.name, r.number, r.holder, ...r.files.map(pathOf)].join(' ').toLowerCase();
      return hay.includes(q);
    });
  }

  // ---- the table --------------------------------------------------------------------------

  const COLUMNS = [
    ['who', 'Водач / МПС'],
    ['period', 'Период'],
    ['active', 'Дни с дейност'],
    ['msi', 'MSI'],
    ['vsi', 'VSI'],
    ['si', 'SI'],
    ['mi', 'MI'],
    ['fine', 'Глоби'],
    ['download', 'Последно изтегляне'],
    ['due', 'Следващо изтегляне до'],
    ['gaps', 'Пропуски'],
    ['files', 'Файлове'],
  ];

  function periodText(r) {
    return r.from ? dDate(r.from) + ' – ' + dDate(r.to) : '—';
  }

  function gapsText(r) {
    const parts = [];
    if (r.gaps.length) parts.push((r.gaps.length === 1 ? '1 пропуск' : r.gaps.length + ' пропуска') + ' (' + daysText(r.gapDays) + ')');
    if (r.noData) parts.push(daysText(r.noData) + ' без данни');
    return parts.join('; ');
  }

  function gapsTitle(r) {
    return r.gaps.map((g) => dDate(D.addDays(text(rec(g).from), 1)) + ' – ' + dDate(D.addDays(text(rec(g).to), -1))).join(', ');
  }

  function count(r, n) {
    return r.notChecked ? '—' : String(n);
  }

  function headHtml(sort) {
    return '<tr>' + COLUMNS.map(([key, label]) => {
      const on = sort.key === key;
      const mark = on ? '<span class="fl-mark" aria-hidden="true">' + (sort.dir < 0 ? ' ▼' : ' ▲') + '</span>' : '';
      return '<th data-sort="' + key + '" aria-sort="' + (on ? (sort.dir < 0 ? 'descending' : 'ascending') : 'none') + '">' +
        '<button type="button">' + label + mark + '</button></th>';
    }).join('') + '</tr>';
  }

  function rowHtml(r, i) {
    const icon = r.kind === 'card' ? '🪪' : '🚚';
    const who = '<b>' + esc(r.name || r.number) + '</b>' + (r.name && r.number ? ' <span class="muted mono">' + esc(r.number) + '</span>' : '');
    const fine = r.notChecked ? '—' : lv(r.fineBgn) + '<br><span class="muted">' + eur(r.fineEur) + '</span>';
    const due = r.due ? dDate(r.due) : '—';
    const inc = r.incomplete ? ' <span class="fl-inc" title="' + esc(r.incomplete) + '">⚠ непълно</span>' : '';
    return '<tr class="fl-row" data-row="' + i + '" tabindex="0">' +
      '<td class="fl-who">' + icon + ' ' + who + inc + '</td>' +
      '<td>' + periodText(r) + '</td>' +
      '<td class="num">' + r.active + ' / ' + r.days + '</td>' +
      '<td class="num">' + count(r, r.msi) + '</td><td class="num">' + count(r, r.vsi) + '</td>' +
      '<td class="num">' + count(r, r.si) + '</td><td class="num">' + count(r, r.mi) + '</td>' +
      '<td class="num">' + fine + '</td>' +
      '<td>' + (r.download ? dt(r.download) : '—') + '</td>' +
      '<td class="fl-due ' + r.dueState + '">' + due + '</td>' +
      '<td title="' + esc(gapsTitle(r)) + '">' + esc(gapsText(r)) + '</td>' +
      '<td class="num">' + r.files.length + '</td></tr>';
  }

  /** The body of the table: the shown rows (indexes into rows), a line when none is left. */
  function bodyHtml(rows, shown) {
    if (!shown.length) return '<tr class="fl-none"><td colspan="' + COLUMNS.length + '">Няма редове за този филтър.</td></tr>';
    const at = new Map(rows.map((r, i) => [r, i]));
    return shown.map((r) => rowHtml(r, at.get(r))).join('');
  }

  function totalsOf(rows) {
    return rows.reduce((t, r) => {
      t.bgn += r.fineBgn;
      t.eur += r.fineEur;
      t.due += r.dueState === 'ok' ? 0 : 1;
      return t;
    }, { bgn: 0, eur: 0, due: 0 });
  }

  function totalsHtml(rows, shown) {
    const t = totalsOf(shown);
    return '<div class="fl-totals">Редове: <b>' + shown.length + '</b> от ' + rows.length + ' · глоби: <b>' + lv(t.bgn) + '</b> (' +
      eur(Math.round(t.eur * 100) / 100) + ') · с настъпил или изтекъл срок: <b>' + t.due + '</b></div>';
  }

  function toolsHtml(view) {
    return '<div class="fl-tools"><label>Търсене <input type="search" id="flFilter" value="' + esc(view.filter) +
      '" autocomplete="off"></label><label><input type="checkbox" id="flDue"' + (view.dueOnly ? ' checked' : '') +
      '> само с настъпил или изтекъл срок за изтегляне</label><span class="fl-acts"><button type="button" id="flCsv">⬇ CSV</button>' +
      '<button type="button" id="flPrint">🖨 Печат A4</button><button type="button" id="flClose">✖ Затвори таблицата</button></span></div>';
  }

  /** The shown rows for a view {sort: {key, dir}, filter, dueOnly}. */
  function shownRows(rows, view) {
    return sortRows(filterRows(rows, view.filter, view.dueOnly), view.sort.key, view.sort.dir);
  }

  function tableHtml(rows, view) {
    const shown = shownRows(rows, view);
    return toolsHtml(view) + '<div class="fl-sum">' + totalsHtml(rows, shown) + '</div>' +
      '<div class="fl-wrap"><table class="fl-table"><thead>' + headHtml(view.sort) + '</thead><tbody>' +
      bodyHtml(rows, shown) + '</tbody></table></div>';
  }

  // ---- progress and bad files --------------------------------------------------------------

  function clock(seconds) {
    const s = Math.max(0, Math.round(seconds));
    return Math.floor(s / 60) + ':' + F.pad2(s % 60);
  }

  /** The progress bar: files done of all, the merges, the time left. p: {done, total, merged, merges, started, now, running}. */
  function progressHtml(p) {
    const units = p.total + p.mergeFiles;
    const finished = p.done + p.mergedFiles;
    const pct = units ? Math.floor((finished / units) * 100) : 100;
    const spent = (p.now - p.started) / 1000;
    const left = finished && finished < units ? clock((spent / finished) * (units - finished)) : '';
    let line = 'Файлове: <b>' + p.done + ' / ' + p.total + '</b>';
    if (p.merges) line += ' · обединени: ' + p.merged + ' / ' + p.merges;
    if (left) line += ' · остават около ' + left + ' мин';
    if (!p.running) line += p.stopped ? ' · спряно' : ' · готово за ' + clock(spent) + ' мин';
    return '<div class="fl-progress"><progress max="' + units + '" value="' + finished + '">' + pct + '%</progress><span>' + line +
      '</span>' + (p.running ? '<button type="button" id="flStop">■ Спри</button>' : '') + '</div>';
  }

  function badHtml(bad) {
    if (!bad.length) return '';
    return '<details class="fl-bad" open><summary>Файлове с грешки: <b>' + bad.length + '</b></summary><ul>' +
      bad.map((b) => '<li><b>' + esc(b.path) + '</b>: ' + esc(b.reason) + '</li>').join('') + '</ul></details>';
  }

  // ---- CSV and print ------------------------------------------------------------------------

  /** The rows of the CSV: a header and one line per shown row (dates DD.MM.YYYY, amounts as numbers). */
  function csvRows(shown) {
    const out = [[
      'Вид', 'Водач / МПС', 'Номер на карта / VIN', 'От', 'До', 'Дни с дейност', 'Дни', 'MSI', 'VSI', 'SI', 'MI', 'Глоби (лв)',
      'Глоби (€)', 'Последно изтегляне', 'Следващо изтегляне до', 'Срокът е изтекъл', 'Пропуски (дни)', 'Дни без данни', 'Файлове',
    ]];
    for (const r of shown) {
      const n = (v) => (r.notChecked ? '' : String(v));
      out.push([
        r.kind === 'card' ? 'карта' : 'ТУ', r.name, r.number, r.from ? dDate(r.from) : '', r.to ? dDate(r.to) : '', String(r.active),
        String(r.days), n(r.msi), n(r.vsi), n(r.si), n(r.mi), n(r.fineBgn), r.notChecked ? '' : r.fineEur.toFixed(2),
        r.download ? dt(r.download) : '', r.due ? dDate(r.due) : '', r.dueState === 'bad' ? 'да' : 'не', String(r.gapDays),
        String(r.noData), r.files.map(pathOf).join(', '),
      ]);
    }
    return out;
  }

  function csvName(lang, now) {
    const day = new Date(now).toISOString().slice(0, 10);
    return (lang && lang !== 'bg' ? 'company_' : 'фирма_') + day + '.csv';
  }

  const PAGE_A4_WIDE = '@page { size: A4 landscape; margin: 10mm 10mm 12mm; }';

  /** The A4 printout of the shown rows with the company header. */
  function printHtml(rows, shown, company, now) {
    const body = shown.map((r) => '<tr><td>' + (r.kind === 'card' ? '🪪 ' : '🚚 ') + esc(r.name || r.number) +
      (r.name && r.number ? ' <span class="mono">' + esc(r.number) + '</span>' : '') + '</td><td>' + periodText(r) + '</td><td>' +
      r.active + ' / ' + r.days + '</td><td>' + count(r, r.msi) + '</td><td>' + count(r, r.vsi) + '</td><td>' + count(r, r.si) +
      '</td><td>' + count(r, r.mi) + '</td><td>' + (r.notChecked ? '—' : lv(r.fineBgn) + ' / ' + eur(r.fineEur)) + '</td><td>' +
      (r.download ? dt(r.download) : '—') + '</td><td' + (r.dueState === 'bad' ? ' class="bad"' : '') + '>' +
      (r.due ? dDate(r.due) : '—') + '</td><td>' + esc(gapsText(r)) + '</td><td>' + r.files.length + '</td></tr>').join('');
    const t = totalsOf(shown);
    return '<article class="pdoc a4 fl-print">' + C.reportHeaderHtml(company) +
      '<h1 class="ptitle">Фирмата за месеца: водачи и превозни средства</h1>' +
      '<div class="pmeta">Редове: ' + shown.length + ' от ' + rows.length + ' · Часовете са в ' + F.tzLabel() + ' · Отпечатано: ' +
      dt(now) + '</div><table class="ptbl"><thead><tr>' + COLUMNS.map((c) => '<th>' + c[1] + '</th>').join('') +
      '</tr></thead><tbody>' + body + '</tbody></table><p>Глоби общо: <b>' + lv(t.bgn) + '</b> (' + eur(Math.round(t.eur * 100) / 100) +
      ') · с настъпил или изтекъл срок за изтегляне: <b>' + t.due + '</b></p>' +
      '<div class="pfoot"><div class="pmade">Изготвено с Kestrelview</div></div></article>';
  }

  // ---- the scan ----------------------------------------------------------------------------

  /**
   * Sends the folder's files to the host, `slots` at a time, and makes the rows.
   * io: {info() → {slots, extensions, head_bytes}, probe(head bytes) → bool, brief(file) → brief, merge(files) → brief
   *      (each throws an Error with the host's text), progress(p), stopped() → bool, today}.
   * Returns {rows, bad, skipped, refused}.
   */
  async function scan(files, io) {
    const info = await io.info();
    const slots = Math.max(1, Number(info.slots) || 1);
    const p = { done: 0, total: 0, merged: 0, merges: 0, mergedFiles: 0, mergeFiles: 0, running: true, stopped: false };
    const bad = [];
    const chosen = await downloadsOf(files.slice().sort(byPath), info, io, slots);
    const taken = chosen.slice(0, MAX_FILES);
    p.total = taken.length;
    io.progress(p);
    const items = taken.map((file) => ({ file }));
    await pool(items, slots, io, async (it) => {
      try {
        it.brief = await io.brief(it.file);
      } catch (err) {
        it.error = err && err.message ? err.message : String(err);
        // The host's text of a refused file starts with the file's name; it is not said twice.
        const lead = it.file.name + ': ';
        bad.push({ path: pathOf(it.file), reason: it.error.startsWith(lead) ? it.error.slice(lead.length) : it.error });
      }
      p.done++;
      io.progress(p);
    });
    const groups = groupsOf(items);
    const merges = groups.filter((g) => g.length > 1);
    p.merges = merges.length;
    p.mergeFiles = merges.reduce((n, g) => n + g.length, 0);
    io.progress(p);
    const refused = [];
    const rows = new Array(groups.length);
    const jobs = groups.map((g, i) => ({ g, i }));
    await pool(jobs, slots, io, async ({ g, i }) => {
      const group = g.map((k) => items[k]);
      if (group.length === 1) {
        if (group[0].brief) rows[i] = [rowOf(group[0].brief, [group[0].file], io.today)];
        return;
      }
      try {
        rows[i] = [rowOf(await io.merge(group.map((x) => x.file)), group.map((x) => x.file), io.today)];
      } catch (err) {
        // A refused merge: its downloads are shown one by one, as the command line does.
        refused.push({ label: text(group[0].brief.label), reason: err && err.message ? err.message : String(err) });
        rows[i] = group.map((x) => rowOf(x.brief, [x.file], io.today));
      }
      p.merged++;
      p.mergedFiles += group.length;
      io.progress(p);
    });
    p.running = false;
    p.stopped = io.stopped();
    io.progress(p);
    return { rows: rows.filter(Boolean).flat(), bad, skipped: chosen.length - taken.length, refused, progress: p };
  }

  /** The files that are downloads: by extension, else by their first bytes. */
  async function downloadsOf(files, info, io, slots) {
    const keep = new Array(files.length).fill(false);
    const unknown = [];
    files.forEach((f, i) => {
      if (hasExtension(text(f.name), info.extensions)) keep[i] = true;
      else if (f.size > 0) unknown.push(i);
    });
    await pool(unknown, slots, io, async (i) => {
      const head = await files[i].slice(0, Number(info.head_bytes) || 256).arrayBuffer();
      keep[i] = await io.probe(head);
    });
    return files.filter((f, i) => keep[i]);
  }

  /** Runs work over the items, n at once, until they are done or the scan is stopped. */
  async function pool(items, n, io, work) {
    let next = 0;
    const lane = async () => {
      while (next < items.length && !io.stopped()) await work(items[next++]);
    };
    await Promise.all(Array.from({ length: Math.min(n, items.length) }, lane));
  }

  const api = {
    MAX_FILES, COLUMNS, pathOf, hasExtension, filesOfDrop, byPath, groupsOf, dueOf, rowOf, sortRows, filterRows, shownRows,
    tableHtml, headHtml, bodyHtml, totalsHtml, progressHtml, badHtml, csvRows, csvName, PAGE_A4_WIDE, printHtml, scan,
  };
  root.KVFleet = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
