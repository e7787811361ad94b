/* Kestrelview page: the open files, upload to the host, file tabs and the render cycle. */
(function () {
  'use strict';

  const F = window.KVFormat;
  const { readJSON } = window.KVValues;
  const R = window.KVReport;
  const C = window.KVCompliance;
  const M = window.KVMerge;
  const D = window.KVDeadlines;
  const X = window.KVCross;
  const { esc } = F;
  const tr = (text) => (window.I18N && typeof window.I18N.tr === 'function' ? window.I18N.tr(text) : text);

  // ---- page state ----------------------------------------------------------

  /** Open entries: {name, summary, raw, from, file, merged}. */
  let files = [];
  let current = -1;
  let curKind = 'card';
  let currentTab = 'days';
  let openDays = new Set();
  let rawRegistry = [];
  // View toggles of the compliance tabs, shared by every open file.
  const toggles = { onlyMissing: false, violShowWarn: true, restOnlyBad: false };

  const $ = (id) => document.getElementById(id);
  const dom = {
    drop: $('drop'),
    fileInput: $('fileInput'),
    fileTabs: $('fileTabs'),
    status: $('status'),
    view: $('view'),
    actions: $('fileActions'),
  };

  function storageGet(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }
  function storageSet(key, value) {
    try {
      window.localStorage.setItem(key, value);
    } catch (e) { /* storage may be unavailable */ }
  }

  // The host puts its saved copy of the settings back into local storage at
  // every load. What was chosen earlier in this window (noted by the desktop
  // script) wins over that copy, which may predate the choice.
  function keepRunChoices() {
    try {
      const run = JSON.parse(window.sessionStorage.getItem('kvRun') || '{}');
      for (const [k, v] of Object.entries(run)) {
        if (v === null) window.localStorage.removeItem(k);
        else window.localStorage.setItem(k, String(v));
      }
    } catch (e) { /* without storage the defaults hold */ }
  }
  keepRunChoices();

  F.setZone(storageGet('tz') || F.DEFAULT_TZ);

  function setTz(value) {
    storageSet('tz', F.setZone(value));
    render();
  }

  // ---- status line and error reporting ----------------------------------------

  function status(message, error) {
    if (!message) {
      dom.status.hidden = true;
      dom.status.innerHTML = '';
      dom.status.className = 'status';
      return;
    }
    dom.status.innerHTML = message;
    dom.status.className = 'status' + (error ? ' err' : '');
    dom.status.hidden = false;
  }

  function errorText(err) {
    if (err && err.stack) return String(err.stack);
    if (err && err.message) return String(err.message);
    return String(err);
  }

  function reportError(where, err) {
    const msg = errorText(err).slice(0, 2000);
    try {
      fetch('api/client-error', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ where, msg, ua: navigator.userAgent }),
      }).catch(() => {});
    } catch (e) { /* reporting never fails the page */ }
    const shown = err && err.message ? err.message : String(err);
    status('Грешка при показване (' + esc(where) + '): ' + esc(shown) + '. Изпратена е техническа информация за отстраняване.', true);
  }

  window.addEventListener('error', (e) => reportError('window', e.error || e.message));
  window.addEventListener('unhandledrejection', (e) => reportError('promise', e.reason));

  // ---- opening files -------------------------------------------------------------

  /** Uploads one file; returns the error line to show, or '' when the file opened. */
  async function uploadOne(file) {
    const name = '<b>' + esc(file.name) + '</b>';
    status('Обработва се ' + name + '…');
    try {
      const form = new FormData();
      form.append('file', file, file.name);
      const res = await fetch('api/parse', { method: 'POST', body: form });
      const body = await readJSON(res);
      if (!res.ok) throw new Error(body.detail || 'Грешка ' + res.status);
      if (!body.summary) throw new Error('Празен отговор от сървъра');
      files.push({ name: file.name, summary: body.summary, raw: body.raw, from: R.defaultFrom(body.summary), file });
      current = files.length - 1;
      status('');
      return '';
    } catch (err) {
      const line = name + ': ' + esc(err && err.message ? err.message : String(err));
      status(line, true);
      return line;
    }
  }

  /** Opens the files one after another; the errors of the batch stay in the status line. */
  async function handleFiles(list) {
    const errors = [];
    for (const file of Array.from(list || [])) {
      const line = await uploadOne(file);
      if (line) errors.push(line);
    }
    if (errors.length) status(errors.map((e) => '<div>' + e + '</div>').join(''), true);
    render();
  }

  /** Merges the open downloads of the shown card or vehicle into one history and shows it. */
  async function doMerge() {
    const candidates = M.mergeCandidates(files, current);
    if (candidates.length < 2) return;
    const open = files;
    const i = await M.doMerge({
      files: open, candidates, status,
      post: (form) => fetch('api/merge', { method: 'POST', body: form }),
    });
    // Closing all files while the host was merging drops the merged history with them.
    if (i >= 0 && open === files) {
      current = i;
      openDays = new Set();
    }
    render();
  }

  function closeFile(i) {
    if (i < 0 || i >= files.length) return;
    files.splice(i, 1);
    if (current >= files.length || current > i) current--;
    if (current < 0 && files.length) current = 0;
    openDays = new Set();
    render();
  }

  function closeAll() {
    const q = tr('Да се затворят ли всички ' + files.length + ' файла?');
    if (!window.confirm(q)) return;
    files = [];
    current = -1;
    openDays = new Set();
    status('');
    render();
  }

  function selectFile(i) {
    current = i;
    openDays = new Set();
    render();
  }

  // ---- render cycle -------------------------------------------------------------------

  function kindIcon(entry) {
    if (entry.merged) return '⧉';
    return entry.summary && entry.summary.kind === 'card' ? '🪪' : '🚚';
  }

  function fileTabsHtml() {
    let html = files.map((f, i) =>
      '<button type="button" class="ftab' + (i === current ? ' active' : '') + '" data-file="' + i + '"><span class="ficon">' +
      kindIcon(f) + '</span> <span class="fname">' + esc(f.name) + '</span><span class="fclose" role="button" data-close="' + i +
      '" title="Затвори файла" aria-label="Затвори файла">×</span></button>').join('');
    if (files.length > 1) html += '<button type="button" class="ftab closeall" id="closeAll">✖ Затвори всички (' + files.length + ')</button>';
    return html;
  }

  function curView() {
    const entry = files[current];
    return R.view(entry.summary, entry.from);
  }

  function guarded(where, fn, fallback) {
    try {
      return fn();
    } catch (err) {
      console.error(err);
      reportError(where, err);
      return fallback;
    }
  }

  // Record tabs show long lists a page at a time; the page of each list is kept per open file.
  const recordPages = new WeakMap();
  function pagesOf(entry) {
    let pages = recordPages.get(entry);
    if (!pages) {
      pages = {};
      recordPages.set(entry, pages);
    }
    return pages;
  }

  function tabBody(key, entry, v, partners) {
    if (key === 'days') return R.daysHtml(v, openDays);
    if (key === 'countries') return C.countriesHtml(v, toggles);
    if (key === 'rests') return C.restsHtml(v, toggles);
    if (key === 'violations') return C.violationsHtml(v, toggles);
    if (key === 'cross') return X.crossHtml(entry.summary, partners);
    if (window.KVRecords && window.KVRecords.TABS.includes(key)) return window.KVRecords[key](v, { pages: pagesOf(entry) });
    if (key === 'raw') {
      rawRegistry = [];
      return R.rawHtml(entry, v, rawRegistry);
    }
    return '';
  }

  function renderInner() {
    dom.drop.classList.toggle('compact', files.length > 0);
    dom.actions.hidden = current < 0;

    dom.fileTabs.hidden = files.length === 0;
    dom.fileTabs.innerHTML = files.length ? fileTabsHtml() : '';

    if (current < 0 || !files[current]) {
      dom.view.hidden = true;
      dom.view.innerHTML = '';
      return;
    }
    const entry = files[current];
    const v = curView();
    curKind = v.kind === 'card' ? 'card' : 'vu';
    const partners = guarded('cross', () => X.crossPartners(entry.summary, files), []);
    const tabs = R.tabList(v, partners.length);
    if (!tabs.some((t) => t.key === currentTab)) currentTab = 'days';

    const head = guarded('head', () => R.headHtml(v, F.getZone()), '');
    const merge = guarded('merge', () => M.mergeHtml(entry.summary, M.mergeCandidates(files, current)), '');
    const deadlines = guarded('deadlines', () =>
      D.deadlinesHtml(entry.summary, { summaries: files.map((f) => f.summary), now: Date.now() }), '');
    const range = R.rangeHtml(entry.summary, v, entry.from);
    const body = guarded('tab:' + currentTab, () => tabBody(currentTab, entry, v, partners),
      '<p class="err">Тази секция не можа да се покаже.</p>');
    const incomplete = guarded('incomplete', () => window.KVIncomplete.warningHtml(v), '');
    dom.view.innerHTML = incomplete + head + merge + deadlines + range + R.tabsHtml(tabs, currentTab) +
      '<section class="card tabbody" data-body="' + esc(currentTab) + '">' + body + '</section>';
    dom.view.hidden = false;
    attachViewHandlers(entry);
  }

  function render() {
    try {
      renderInner();
    } catch (err) {
      console.error(err);
      reportError('render:' + currentTab, err);
    }
  }

  function attachViewHandlers(entry) {
    const tz = $('tzSel');
    if (tz) tz.addEventListener('change', () => setTz(tz.value));
    for (const b of dom.view.querySelectorAll('[data-from]')) {
      b.addEventListener('click', () => {
        entry.from = b.getAttribute('data-from');
        render();
      });
    }
    const date = $('fromDate');
    if (date) {
      date.addEventListener('change', () => {
        entry.from = date.value ? date.value + 'T00:00:00Z' : '';
        render();
      });
    }
    for (const id of Object.keys(toggles)) {
      const box = $(id);
      if (!box) continue;
      box.addEventListener('change', () => {
        toggles[id] = box.checked;
        render();
      });
    }
    const mergeBtn = $('mergeBtn');
    if (mergeBtn) {
      mergeBtn.addEventListener('click', () => {
        mergeBtn.disabled = true;
        doMerge();
      });
    }
    for (const b of dom.view.querySelectorAll('button[data-rpage]')) {
      b.addEventListener('click', () => showRecordPage(entry, b.getAttribute('data-rpage'), b.getAttribute('data-page'), b.classList.contains('prev') ? '.prev' : '.next'));
    }
    for (const s of dom.view.querySelectorAll('select[data-rpage]')) {
      s.addEventListener('change', () => showRecordPage(entry, s.getAttribute('data-rpage'), s.value, 'select'));
    }
    for (const t of dom.view.querySelectorAll('[data-tab]')) {
      t.addEventListener('click', () => {
        currentTab = t.getAttribute('data-tab');
        render();
      });
    }
  }

  /** Shows page `page` of a record list and gives the focus back to the pager control that asked. */
  function showRecordPage(entry, list, page, control) {
    pagesOf(entry)[list] = Number(page) || 0;
    render();
    const pager = dom.view.querySelector('.rlist[data-list="' + CSS.escape(list) + '"] .rpager');
    const back = pager && (pager.querySelector(control + ':not([disabled])') || pager.querySelector('select'));
    if (back) back.focus();
  }

  // ---- events that live as long as the page ------------------------------------------------

  function toggleDay(date, refocus) {
    if (openDays.has(date)) openDays.delete(date);
    else openDays.add(date);
    render();
    if (refocus) {
      const row = dom.view.querySelector('.day[data-date="' + CSS.escape(date) + '"] .drow');
      if (row) row.focus();
    }
  }

  dom.view.addEventListener('click', (e) => {
    const day = e.target.closest('.day');
    if (!day || e.target.closest('.ddetail')) return;
    toggleDay(day.getAttribute('data-date'), false);
  });
  dom.view.addEventListener('keydown', (e) => {
    if ((e.key !== 'Enter' && e.key !== ' ') || !e.target.classList || !e.target.classList.contains('drow')) return;
    e.preventDefault();
    toggleDay(e.target.closest('.day').getAttribute('data-date'), true);
  });

  // Raw-tree branches are built when first opened.
  dom.view.addEventListener('toggle', (e) => {
    const node = e.target;
    if (!node.matches || !node.matches('details.rnode') || !node.open || node.hasAttribute('data-built')) return;
    const value = rawRegistry[Number(node.getAttribute('data-rid'))];
    node.setAttribute('data-built', '1');
    node.querySelector('.rkids').innerHTML = R.rawChildrenHtml(value, rawRegistry);
  }, true);

  dom.fileTabs.addEventListener('click', (e) => {
    const close = e.target.closest('[data-close]');
    if (close) {
      e.stopPropagation();
      closeFile(Number(close.getAttribute('data-close')));
      return;
    }
    if (e.target.closest('#closeAll')) {
      closeAll();
      return;
    }
    const tab = e.target.closest('[data-file]');
    if (tab) selectFile(Number(tab.getAttribute('data-file')));
  });

  dom.drop.addEventListener('click', (e) => {
    if (e.target !== dom.fileInput) dom.fileInput.click();
  });
  dom.drop.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === ' ' || e.key === 'Spacebar') {
      e.preventDefault();
      dom.fileInput.click();
    }
  });
  dom.drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    dom.drop.classList.add('over');
  });
  dom.drop.addEventListener('dragleave', () => dom.drop.classList.remove('over'));
  dom.drop.addEventListener('drop', (e) => {
    e.preventDefault();
    dom.drop.classList.remove('over');
    if (e.dataTransfer && e.dataTransfer.files) handleFiles(Array.from(e.dataTransfer.files));
  });
  // A file dropped beside the drop zone must not replace the page.
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => e.preventDefault());

  dom.fileInput.addEventListener('change', () => {
    const chosen = Array.from(dom.fileInput.files || []);
    dom.fileInput.value = '';
    handleFiles(chosen);
  });

  // ---- top-bar actions: printing, the protocol, exports, the company ----------------------

  const E = window.KVExports;
  const P = window.KVPrint;

  /** The current entry, or null after telling the user to open a file first. */
  function needFile() {
    const entry = files[current];
    if (!entry) status('Първо отворете .DDD файл.', true);
    return entry || null;
  }

  function exportJson() {
    const entry = needFile();
    if (entry) E.download(E.jsonText(entry.raw), 'application/json', E.jsonName(entry.name));
  }
  function exportCsv() {
    const entry = needFile();
    if (!entry) return;
    const lang = window.I18N && window.I18N.lang;
    E.download(E.activityCsv(curView(), F.tzLabel(), tr), E.CSV_TYPE, E.activityCsvName(entry.name, lang));
  }
  function openPrint() {
    const entry = needFile();
    if (entry) P.openDialog({ view: curView, entry });
  }
  function openProtocol() {
    const entry = needFile();
    if (entry) window.KVProtocol.openDialog({ view: curView, entry, print: P.show });
  }
  function openCompany() {
    window.KVCompany.openDialog(() => render());
  }
  $('btnJson').addEventListener('click', exportJson);
  $('btnCsv').addEventListener('click', exportCsv);
  $('btnPrint').addEventListener('click', openPrint);
  $('btnProto').addEventListener('click', openProtocol);
  $('btnCompany').addEventListener('click', openCompany);
  P.installBrowserPrint({
    view: () => (files[current] ? curView() : null),
    entry: () => files[current] || null,
  });

  // The page's entry points for the later views and the desktop script.
  window.KV = {
    get files() { return files; },
    get current() { return current; },
    get curKind() { return curKind; },
    get currentTab() { return currentTab; },
    get toggles() { return toggles; },
    handleFiles, closeFile, selectFile, doMerge, render, reportError, status, setTz, curView, esc,
    openPrint, openProtocol, openCompany, exportCsv, exportJson,
  };

  render();
})();
