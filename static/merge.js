/* Kestrelview page: which open downloads belong to one card or one vehicle,
 * the merge panel, and the merge call to the host.
 *
 * Everything except doMerge is pure (no DOM, no network), so the page and the
 * Node unit tests run the same code. */
(function (root) {
  'use strict';

  const V = root.KVValues || (typeof require === 'function' ? require('./values.js') : null);
  const F = root.KVFormat || (typeof require === 'function' ? require('./format.js') : null);
  const { list, rec, text, datePart, readJSON } = V;
  const { esc, dDate } = F;

  // The first 13 characters of a card number name the card; the rest are its
  // replacement and renewal indices, which change from one card to the next.
  const CARD_PREFIX = 13;
  // The host merges at most this many downloads at once.
  const MAX_MERGE = 60;
  // Two overlapping sheets, drawn by the page itself: no font needs to have a sign for it.
  const MERGE_ICON = '<svg class="icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true" focusable="false">' +
    '<rect x="1.5" y="1.5" width="9" height="9" rx="1.5" fill="none" stroke="currentColor" stroke-width="1.6"/>' +
    '<rect x="5.5" y="5.5" width="9" height="9" rx="1.5" fill="currentColor" fill-opacity="0.25" stroke="currentColor" stroke-width="1.6"/></svg>';

  function isCard(s) {
    return rec(s).kind === 'card';
  }

  /** The card number's first 13 characters ('' when there is no number). */
  function cardPrefix(s) {
    return Array.from(text(rec(rec(s).identity).card_number)).slice(0, CARD_PREFIX).join('');
  }

  /** The key of the card or vehicle a summary belongs to: "c" + card prefix, or "v" + VIN (else registration). */
  function entityKey(s) {
    if (isCard(s)) return 'c' + cardPrefix(s);
    const o = rec(rec(s).overview);
    return 'v' + (text(o.vin) || text(o.registration));
  }

  /** The key of one exact card or vehicle and the moment of its download, to tell the newest file. */
  function fileKey(s) {
    if (isCard(s)) {
      const days = list(rec(s).days);
      const last = days.length ? text(rec(days[days.length - 1]).date) : '';
      return { key: 'c' + text(rec(rec(s).identity).card_number), moment: last };
    }
    const o = rec(rec(s).overview);
    return { key: 'v' + text(o.vin), moment: text(o.current_time) };
  }

  /** True when another open summary is a later download of the same card or vehicle. */
  function newerOpen(s, summaries) {
    const mine = fileKey(s);
    if (mine.key.length <= 1) return false;
    return list(summaries).some((other) => {
      if (!other || other === s) return false;
      const k = fileKey(other);
      return k.key === mine.key && k.moment > mine.moment;
    });
  }

  /** The open entries that could be merged with the current one (the current one included). */
  function mergeCandidates(files, current) {
    const cur = list(files)[current];
    if (!cur || !cur.summary) return [];
    const key = entityKey(cur.summary);
    if (key.length <= 1) return [];
    return list(files).filter((f) => f && !f.merged && f.file && f.summary && entityKey(f.summary) === key);
  }

  function dateOrQ(d) {
    const date = datePart(d);
    return date ? dDate(date) : '?';
  }

  function mergedHtml(s) {
    const m = rec(s.merge);
    const merged = list(m.files);
    const items = merged.map((f) => '<li>' + esc(rec(f).name) + ' — данни ' + dateOrQ(rec(f).from) + ' – ' + dateOrQ(rec(f).to) + '</li>');
    for (const g of list(m.gaps)) {
      items.push('<li class="bad">✖ Няма изтегляне, което да покрива ' + dateOrQ(rec(g).from) + ' – ' + dateOrQ(rec(g).to) +
        ': това време изглежда като почивка, проверката там е непълна.</li>');
    }
    for (const h of list(rec(s.place_coverage).holes)) {
      items.push('<li class="warn">△ Държавите от ' + dateOrQ(rec(h).from) + ' до ' + dateOrQ(rec(h).to) +
        ' не могат да се проверят: картата е изтеглена твърде късно и записите вече са презаписани.</li>');
    }
    return '<section class="card mergepanel merged"><div><b>Обединена история от ' + merged.length + ' изтегляния</b>' +
      '<span class="muted"> — правилата се проверяват веднъж за целия период; нарушенията от застъпващите се дни не се броят двойно.</span></div>' +
      '<ul class="mergelist">' + items.join('') + '</ul></section>';
  }

  function mergeButton(disabled) {
    return '<button type="button" id="mergeBtn" class="primary"' + (disabled ? ' disabled' : '') + '>' + MERGE_ICON + ' Обедини</button>';
  }

  /** With more candidates than one merge takes: a tick box per download, and the button for 2 to MAX_MERGE ticked. */
  function tickListHtml(candidates, ticks) {
    const ticked = candidates.filter((c) => ticks && ticks.has(c)).length;
    const rows = candidates.map((c, i) => '<label class="mtick"><input type="checkbox" data-tick="' + i + '"' +
      (ticks && ticks.has(c) ? ' checked' : '') + '> ' + esc(c.name) + '</label>').join('');
    const ok = ticked >= 2 && ticked <= MAX_MERGE;
    return '<div class="mtickhead">Едно обединяване взема от 2 до ' + MAX_MERGE + ' файла. Отметнете кои да се обединят: ' +
      '<b class="' + (ok ? '' : 'bad') + '">отметнати ' + ticked + '</b></div><div class="mticks">' + rows + '</div>' + mergeButton(!ok);
  }

  /** The merge panel of the current summary: a merged history's description, or the offer to merge.
   *  ticks: the candidates ticked for the merge when there are more than one merge takes. */
  function mergeHtml(s, candidates, ticks) {
    if (!s) return '';
    if (s.merge && typeof s.merge === 'object') return mergedHtml(s);
    const all = list(candidates);
    const n = all.length;
    if (n < 2) return '';
    const what = isCard(s) ? 'същата карта на водача' : 'същото превозно средство';
    return '<section class="card mergepanel offer"><div>Отворени са <b>' + n + '</b> изтегляния на ' + what +
      '. Обединете ги в една непрекъсната история — така почивките и седмиците на границата между файловете се проверяват правилно.</div>' +
      (n > MAX_MERGE ? tickListHtml(all, ticks) : mergeButton(false)) + '</section>';
  }

  /** The name of a merged entry: the holder or the registration, and the number of files. */
  function mergedName(s, count) {
    let label;
    if (isCard(s)) label = text(rec(s.identity).name) || 'Водач';
    else label = text(rec(s.overview).registration) || 'МПС';
    return label + ' — обединени ' + count + ' файла';
  }

  /** Puts a merged entry into the list: over an open merged entry of the same card or vehicle, else at the end.
   *  Returns its index. */
  function placeMerged(files, entry) {
    const key = entityKey(entry.summary);
    const i = files.findIndex((f) => f && f.merged && f.summary && entityKey(f.summary) === key);
    if (i >= 0) {
      files[i] = entry;
      return i;
    }
    files.push(entry);
    return files.length - 1;
  }

  /**
   * Sends the candidates' files to the host and opens the merged history.
   * page: {files (the open entries, changed in place), candidates, status(html, error), post(form) → Response}.
   * Returns the index of the merged entry, or -1 when the merge failed (the reason is in the status line).
   */
  async function doMerge(page) {
    const candidates = list(page.candidates);
    const form = new FormData();
    for (const c of candidates) form.append('files', c.file, c.file.name || c.name);
    page.status('Обединяват се ' + candidates.length + ' файла…');
    try {
      const res = await page.post(form);
      const body = await readJSON(res);
      if (!res.ok) throw new Error(body.detail || 'Грешка ' + res.status);
      if (!body.summary) throw new Error('Празен отговор от сървъра');
      const entry = { name: mergedName(body.summary, candidates.length), summary: body.summary, raw: body.raw, from: '', merged: true };
      const i = placeMerged(page.files, entry);
      page.status('');
      return i;
    } catch (err) {
      page.status('Обединяване: ' + esc(err && err.message ? err.message : String(err)), true);
      return -1;
    }
  }

  const api = { MAX_MERGE, MERGE_ICON, cardPrefix, entityKey, fileKey, newerOpen, mergeCandidates, mergeHtml, mergedName, placeMerged, doMerge };
  root.KVMerge = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
