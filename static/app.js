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

  // The page's whole state. Each change redraws only the parts of the view that show it.
  const state = {
    /** Open entries: {name, summary, raw, from, file, merged}. */
    files: [],
    current: -1,
    curKind: 'card',
    currentTab: 'days',
    openDays: new Set(),
    /** The day the days tab was opened at (from a link or the date field), drawn highlighted. */
    focusDay: '',
    /** Days drawn so far in the days tab; more are drawn as the end of the list comes into view. */
    daysShown: 0,
    rawRegistry: [],
    // View toggles of the compliance tabs, shared by every open file.
    toggles: { onlyMissing: false, violShowWarn: true, restOnlyBad: false },
    // The order and class of the violations list, kept in the settings.
    violView: { violSort: 'time', violClass: '' },
    // With more open downloads of one card or vehicle than one merge takes: the ones ticked for it.
    mergeTicks: new Set(),
    // The company table of a folder: its rows, the files that failed, the scan's progress and the table's view.
    fleet: null,
  };

  const $ = (id) => document.getElementById(id);
  const dom = {
    drop: $('drop'),
    fileInput: $('fileInput'),
    fileTabs: $('fileTabs'),
    status: $('status'),
    view: $('view'),
    actions: $('fileActions'),
    fleet: $('fleet'),
    folderInput: $('folderInput'),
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

  const VIOL_VIEW_KEY = 'violView';
  function loadViolView() {
    try {
      const v = JSON.parse(storageGet(VIOL_VIEW_KEY) || '{}');
      if (v && typeof v === 'object') {
        if (typeof v.sort === 'string') state.violView.violSort = v.sort;
        if (typeof v.cls === 'string') state.violView.violClass = v.cls;
      }
    } catch (e) { /* an unreadable choice gives the default order */ }
  }
  loadViolView();

  function setTz(value) {
    storageSet('tz', F.setZone(value));
    state.daysShown = 0;
    draw(drawFrame);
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

  /** The host's text of a refused file already starts with the file's name; it is not said twice. */
  function errorLine(fileName, message) {
    const lead = fileName + ': ';
    const text = message.startsWith(lead) ? message.slice(lead.length) : message;
    return '<b>' + esc(fileName) + '</b>: ' + esc(text);
  }

  /** Uploads one file; returns the error line to show, or '' when the file opened. */
  async function uploadOne(file) {
    status('Обработва се <b>' + esc(file.name) + '</b>…');
    try {
      const form = new FormData();
      form.append('file', file, file.name);
      const res = await fetch('api/parse', { method: 'POST', body: form });
      const body = await readJSON(res);
      if (!res.ok) throw new Error(body.detail || 'Грешка ' + res.status);
      if (!body.summary) throw new Error('Празен отговор от сървъра');
      state.files.push({ name: file.name, summary: body.summary, raw: body.raw, from: R.defaultFrom(body.summary), file });
      state.current = state.files.length - 1;
      status('');
      return '';
    } catch (err) {
      const line = errorLine(file.name, err && err.message ? err.message : String(err));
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
    newEntryShown();
    render();
  }

  /** The downloads a merge sends: all candidates, or the ticked ones when there are more than one merge takes. */
  function mergeChoice() {
    const candidates = M.mergeCandidates(state.files, state.current);
    return candidates.length > M.MAX_MERGE ? candidates.filter((c) => state.mergeTicks.has(c)) : candidates;
  }

  /** Merges the open downloads of the shown card or vehicle into one history and shows it. */
  async function doMerge() {
    const candidates = mergeChoice();
    if (candidates.length < 2 || candidates.length > M.MAX_MERGE) return;
    const open = state.files;
    const i = await M.doMerge({
      files: open, candidates, status,
      post: (form) => fetch('api/merge', { method: 'POST', body: form }),
    });
    // Closing all files while the host was merging drops the merged history with them.
    if (i >= 0 && open === state.files) {
      state.current = i;
      newEntryShown();
    }
    render();
  }

  /** What belongs to the shown entry alone starts afresh when another one is shown. */
  function newEntryShown() {
    state.openDays = new Set();
    state.focusDay = '';
    state.daysShown = 0;
  }

  function closeFile(i) {
    const files = state.files;
    if (i < 0 || i >= files.length) return;
    state.mergeTicks.delete(files[i]);
    files.splice(i, 1);
    if (state.current >= files.length || state.current > i) state.current--;
    if (state.current < 0 && files.length) state.current = 0;
    newEntryShown();
    render();
  }

  function closeAll() {
    const q = tr('Да се затворят ли всички ' + state.files.length + ' файла?');
    if (!window.confirm(q)) return;
    state.files = [];
    state.current = -1;
    state.mergeTicks = new Set();
    newEntryShown();
    status('');
    render();
  }

  function selectFile(i) {
    state.current = i;
    newEntryShown();
    render();
  }

  // ---- drawing -----------------------------------------------------------------------
  //
  // render() draws everything: the file tabs and the whole view. A click that changes less
  // redraws less: the frame of the view (the time zone), the period card with the tabs (a period),
  // the tab strip with the tab's body (a tab), the body alone (its own controls) or one day row.

  function kindIcon(entry) {
    if (entry.merged) return M.MERGE_ICON;
    return entry.summary && entry.summary.kind === 'card' ? '🪪' : '🚚';
  }

  function fileTabsHtml() {
    const files = state.files;
    let html = files.map((f, i) =>
      '<button type="button" class="ftab' + (i === state.current ? ' active' : '') + '" data-file="' + i + '"><span class="ficon">' +
      kindIcon(f) + '</span> <span class="fname">' + esc(f.name) + '</span><span class="fclose" role="button" data-close="' + i +
      '" title="Затвори файла" aria-label="Затвори файла">×</span></button>').join('');
    if (files.length > 1) html += '<button type="button" class="ftab closeall" id="closeAll">✖ Затвори всички (' + files.length + ')</button>';
    return html;
  }

  // The view of an entry is made again only when its period or the time zone changed.
  const views = new WeakMap();
  function curView() {
    const entry = state.files[state.current];
    const zone = F.getZone();
    const got = views.get(entry);
    if (got && got.from === entry.from && got.zone === zone) return got.v;
    const v = R.view(entry.summary, entry.from);
    views.set(entry, { from: entry.from, zone, v });
    return v;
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
    const opts = Object.assign({}, state.toggles, state.violView);
    if (key === 'days') {
      return R.daysHtml(v, state.openDays, { shown: state.daysShown, focus: state.focusDay });
    }
    if (key === 'countries') return C.countriesHtml(v, opts);
    if (key === 'rests') return C.restsHtml(v, opts);
    if (key === 'violations') return C.violationsHtml(v, opts);
    if (key === 'cross') return X.crossHtml(entry.summary, partners);
    if (window.KVRecords && window.KVRecords.TABS.includes(key)) return window.KVRecords[key](v, { pages: pagesOf(entry) });
    if (key === 'raw') {
      state.rawRegistry = [];
      return R.rawHtml(entry, v, state.rawRegistry);
    }
    return '';
  }

  /** What the view of the shown entry is made of; null when no entry is shown. */
  function viewParts() {
    const entry = state.files[state.current];
    if (!entry) return null;
    const v = curView();
    state.curKind = v.kind === 'card' ? 'card' : 'vu';
    const partners = guarded('cross', () => X.crossPartners(entry.summary, state.files), []);
    const tabs = R.tabList(v, partners.length);
    if (!tabs.some((t) => t.key === state.currentTab)) state.currentTab = 'days';
    return { entry, v, partners, tabs };
  }

  function bodyHtml(p) {
    const key = state.currentTab;
    const body = guarded('tab:' + key, () => tabBody(key, p.entry, p.v, p.partners),
      '<p class="err">Тази секция не можа да се покаже.</p>');
    return '<section class="card tabbody" data-body="' + esc(key) + '">' + body + '</section>';
  }

  function mergeHtml(p) {
    const candidates = M.mergeCandidates(state.files, state.current);
    return M.mergeHtml(p.entry.summary, candidates, state.mergeTicks);
  }

  function drawFrame(p) {
    const head = guarded('head', () => R.headHtml(p.v, F.getZone()), '');
    const merge = guarded('merge', () => mergeHtml(p), '');
    const deadlines = guarded('deadlines', () =>
      D.deadlinesHtml(p.entry.summary, { summaries: state.files.map((f) => f.summary), now: Date.now() }), '');
    const incomplete = guarded('incomplete', () => window.KVIncomplete.warningHtml(p.v), '');
    dom.view.innerHTML = incomplete + head + merge + deadlines + R.rangeHtml(p.entry.summary, p.v, p.entry.from) +
      R.tabsHtml(p.tabs, state.currentTab) + bodyHtml(p);
    dom.view.hidden = false;
    afterBody();
  }

  /** Puts html in place of the view's element that matches selector. */
  function replace(selector, html) {
    const el = dom.view.querySelector(selector);
    if (el) el.outerHTML = html;
  }

  function drawPeriod(p) {
    replace('section.range', R.rangeHtml(p.entry.summary, p.v, p.entry.from));
    drawTab(p);
  }

  function drawTab(p) {
    replace('nav.tabs', R.tabsHtml(p.tabs, state.currentTab));
    drawBody(p);
  }

  function drawBody(p) {
    replace('section.tabbody', bodyHtml(p));
    afterBody();
  }

  function drawMerge(p) {
    replace('section.mergepanel', guarded('merge', () => mergeHtml(p), ''));
  }

  // Taking out a focused field that was typed into makes the browser send its change event
  // right then; what that event draws waits until the drawing under way is done.
  let drawing = false;
  function exclusive(run) {
    if (drawing) {
      queueMicrotask(() => exclusive(run));
      return;
    }
    drawing = true;
    try {
      run();
    } finally {
      drawing = false;
    }
  }

  /** Draws with one of the functions above, or everything when there is no view yet. */
  function draw(fn) {
    exclusive(() => drawWith(fn));
  }

  function drawWith(fn) {
    try {
      const p = viewParts();
      if (!p || !dom.view.querySelector('section.tabbody')) {
        renderInner();
        return;
      }
      fn(p);
    } catch (err) {
      console.error(err);
      reportError('render:' + state.currentTab, err);
    }
  }

  function renderInner() {
    const files = state.files;
    dom.drop.classList.toggle('compact', files.length > 0);
    dom.actions.hidden = state.current < 0;

    dom.fileTabs.hidden = files.length === 0;
    dom.fileTabs.innerHTML = files.length ? fileTabsHtml() : '';

    const p = viewParts();
    if (!p) {
      dom.view.hidden = true;
      dom.view.innerHTML = '';
      return;
    }
    drawFrame(p);
  }

  function render() {
    exclusive(() => {
      try {
        renderInner();
      } catch (err) {
        console.error(err);
        reportError('render:' + state.currentTab, err);
      }
    });
  }

  // ---- the days tab: rows drawn as they come into view ----------------------------------

  let moreObserver = null;

  function afterBody() {
    const focus = dom.view.querySelector('.day.focus');
    if (focus) focus.scrollIntoView({ block: 'start' });
    const more = dom.view.querySelector('.dmore');
    if (!more) return;
    state.daysShown = Math.max(state.daysShown, Number(more.getAttribute('data-next')) || 0);
    if (!moreObserver && window.IntersectionObserver) {
      moreObserver = new IntersectionObserver((seen) => {
        if (seen.some((e) => e.isIntersecting)) drawMoreDays();
      }, { rootMargin: '800px 0px' });
    }
    if (moreObserver) {
      moreObserver.disconnect();
      moreObserver.observe(more);
    }
  }

  function drawMoreDays() {
    const more = dom.view.querySelector('.dmore');
    const list = dom.view.querySelector('.days');
    if (!more || !list || state.current < 0) return;
    const v = curView();
    const from = Number(more.getAttribute('data-next')) || 0;
    const to = from + R.DAY_CHUNK * 2;
    guarded('tab:days', () => {
      list.insertAdjacentHTML('beforeend', R.dayRowsHtml(v, state.openDays, from, to, state.focusDay));
      state.daysShown = Math.min(to, v.days.length);
      const next = R.moreRowsHtml(state.daysShown, v.days.length);
      if (next) {
        more.outerHTML = next;
        moreObserver.observe(dom.view.querySelector('.dmore'));
      } else {
        more.remove();
      }
    });
  }

  function toggleDay(date, refocus) {
    if (state.openDays.has(date)) state.openDays.delete(date);
    else state.openDays.add(date);
    draw(() => {
      const html = R.dayHtml(curView(), date, state.openDays.has(date), date === state.focusDay);
      replace('.day[data-date="' + CSS.escape(date) + '"]', html);
    });
    if (refocus) {
      const row = dom.view.querySelector('.day[data-date="' + CSS.escape(date) + '"] .drow');
      if (row) row.focus();
    }
  }

  /** Opens the days tab at a day, expanded and highlighted. */
  function goToDay(date) {
    if (!date) return;
    state.currentTab = 'days';
    state.focusDay = date;
    state.openDays.add(date);
    draw(drawTab);
  }

  // ---- the view's controls ----------------------------------------------------------------

  function setPeriod(entry, from) {
    entry.from = from;
    draw(drawPeriod);
  }

  /** Shows page `page` of a record list and gives the focus back to the pager control that asked. */
  function showRecordPage(entry, list, page, control) {
    pagesOf(entry)[list] = Number(page) || 0;
    draw(drawBody);
    const pager = dom.view.querySelector('.rlist[data-list="' + CSS.escape(list) + '"] .rpager');
    const back = pager && (pager.querySelector(control + ':not([disabled])') || pager.querySelector('select'));
    if (back) back.focus();
  }

  /** A date typed into a field: YYYY-MM-DD, '' when emptied, or null (the field is marked) when it is no date. */
  function fieldValue(el) {
    const date = F.parseFieldDate(el.value);
    const min = el.getAttribute('data-min');
    const max = el.getAttribute('data-max');
    const bad = date === null || (date && ((min && date < min) || (max && date > max)));
    el.classList.toggle('bad', !!bad);
    el.setAttribute('aria-invalid', bad ? 'true' : 'false');
    return bad ? null : date;
  }

  function onViewClick(e) {
    const entry = state.files[state.current];
    if (!entry) return;
    const t = e.target;
    const go = t.closest('[data-goday]');
    if (go) {
      e.preventDefault();
      goToDay(go.getAttribute('data-goday'));
      return;
    }
    const tab = t.closest('[data-tab]');
    if (tab) {
      state.currentTab = tab.getAttribute('data-tab');
      draw(drawTab);
      return;
    }
    const from = t.closest('[data-from]');
    if (from) {
      setPeriod(entry, from.getAttribute('data-from'));
      return;
    }
    if (t.closest('[data-showall]')) {
      setPeriod(entry, '');
      return;
    }
    if (t.closest('#mergeBtn')) {
      t.closest('#mergeBtn').disabled = true;
      doMerge();
      return;
    }
    const pageBtn = t.closest('button[data-rpage]');
    if (pageBtn) {
      showRecordPage(entry, pageBtn.getAttribute('data-rpage'), pageBtn.getAttribute('data-page'),
        pageBtn.classList.contains('prev') ? '.prev' : '.next');
      return;
    }
    const day = t.closest('.day');
    if (day && !t.closest('.ddetail')) toggleDay(day.getAttribute('data-date'), false);
  }

  function onViewChange(e) {
    const entry = state.files[state.current];
    const t = e.target;
    if (!entry || !t.id && !t.hasAttribute('data-rpage') && !t.hasAttribute('data-tick')) return;
    if (t.id === 'tzSel') setTz(t.value);
    else if (t.id === 'fromDate') {
      const date = fieldValue(t);
      if (date !== null) setPeriod(entry, date ? date + 'T00:00:00Z' : '');
    } else if (t.id === 'dayJump') {
      const date = fieldValue(t);
      if (date) goToDay(date);
    } else if (Object.prototype.hasOwnProperty.call(state.toggles, t.id)) {
      state.toggles[t.id] = t.checked;
      draw(drawBody);
    } else if (t.id === 'violSort' || t.id === 'violClass') {
      state.violView[t.id] = t.value;
      storageSet(VIOL_VIEW_KEY, JSON.stringify({ sort: state.violView.violSort, cls: state.violView.violClass }));
      draw(drawBody);
    } else if (t.hasAttribute('data-tick')) {
      const c = M.mergeCandidates(state.files, state.current)[Number(t.getAttribute('data-tick'))];
      if (c && t.checked) state.mergeTicks.add(c);
      else if (c) state.mergeTicks.delete(c);
      draw(drawMerge);
    } else if (t.matches('select[data-rpage]')) {
      showRecordPage(entry, t.getAttribute('data-rpage'), t.value, 'select');
    }
  }

  dom.view.addEventListener('click', onViewClick);
  dom.view.addEventListener('change', onViewChange);
  dom.view.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.target.id === 'dayJump') {
      const date = fieldValue(e.target);
      if (date) goToDay(date);
      return;
    }
    if ((e.key !== 'Enter' && e.key !== ' ') || !e.target.classList || !e.target.classList.contains('drow')) return;
    e.preventDefault();
    toggleDay(e.target.closest('.day').getAttribute('data-date'), true);
  });

  // ---- events that live as long as the page ------------------------------------------------

  // Raw-tree branches are built when first opened.
  dom.view.addEventListener('toggle', (e) => {
    const node = e.target;
    if (!node.matches || !node.matches('details.rnode') || !node.open || node.hasAttribute('data-built')) return;
    const value = state.rawRegistry[Number(node.getAttribute('data-rid'))];
    node.setAttribute('data-built', '1');
    node.querySelector('.rkids').innerHTML = R.rawChildrenHtml(value, state.rawRegistry);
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
    if (e.target.closest('#btnFolder')) dom.folderInput.click();
    else if (e.target !== dom.fileInput && e.target !== dom.folderInput) dom.fileInput.click();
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
    if (!e.dataTransfer) return;
    // The items are read before the event ends; their files may be read later.
    FL.filesOfDrop(e.dataTransfer).then((got) => (got.folder ? openFolder(got.files) : handleFiles(got.files)),
      (err) => reportError('drop', err));
  });
  // A file dropped beside the drop zone must not replace the page.
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => e.preventDefault());

  dom.folderInput.addEventListener('change', () => {
    const chosen = Array.from(dom.folderInput.files || []);
    dom.folderInput.value = '';
    openFolder(chosen);
  });

  dom.fileInput.addEventListener('change', () => {
    const chosen = Array.from(dom.fileInput.files || []);
    dom.fileInput.value = '';
    handleFiles(chosen);
  });

  // ---- the company table ----------------------------------------------------------------------
  //
  // A folder's downloads go to the host a few at a time (as many as its decode queue lets in); each
  // answers a brief, the downloads of one card or vehicle are merged by the host, and the rows are drawn
  // once all are in. The progress line, the table's body and its totals are redrawn on their own.

  const FL = window.KVFleet;

  async function hostJSON(res) {
    const body = await readJSON(res);
    if (!res.ok) throw new Error(body.detail || 'Грешка ' + res.status);
    return body;
  }

  function fleetIo(fleet) {
    const post = (url, body) => fetch(url, { method: 'POST', body }).then(hostJSON);
    const form = (field, files) => {
      const f = new FormData();
      for (const file of files) f.append(field, file, file.name);
      return f;
    };
    return {
      info: () => fetch('api/brief').then(hostJSON),
      probe: (head) => post('api/brief?probe=1', head).then((b) => !!b.download),
      brief: (file) => post('api/brief', form('file', [file])),
      merge: (files) => post('api/merge?brief=1', form('files', files)),
      progress: (p) => {
        fleet.progress = Object.assign({}, p, { started: fleet.started });
        drawFleetProgress();
      },
      stopped: () => fleet.stop,
      today: F.wall(Date.now()).date,
    };
  }

  let progressQueued = false;
  function drawFleetProgress() {
    if (progressQueued) return;
    progressQueued = true;
    requestAnimationFrame(() => {
      progressQueued = false;
      const f = state.fleet;
      const el = dom.fleet.querySelector('.fl-progress');
      if (!f || !f.progress || !el) return;
      el.outerHTML = FL.progressHtml(Object.assign({}, f.progress, { now: Date.now(), stopped: f.stop }));
    });
  }

  function fleetNotes(f) {
    const notes = [];
    if (f.skipped) notes.push('Показани са първите ' + FL.MAX_FILES + ' файла; още ' + f.skipped + ' не са обработени.');
    for (const r of f.refused) notes.push(esc(r.label) + ': ' + esc(r.reason) + ' — файловете са показани поотделно.');
    return notes.length ? '<div class="fl-notes">' + notes.map((n) => '<div>' + n + '</div>').join('') + '</div>' : '';
  }

  function drawFleet() {
    const f = state.fleet;
    dom.fleet.hidden = !f;
    if (!f) {
      dom.fleet.innerHTML = '';
      return;
    }
    const progress = f.progress ? FL.progressHtml(Object.assign({}, f.progress, { now: Date.now(), stopped: f.stop })) : '<div class="fl-progress"></div>';
    dom.fleet.innerHTML = '<h2 class="fl-title">Фирмата: водачи и превозни средства</h2>' + progress + FL.badHtml(f.bad) +
      fleetNotes(f) + (f.rows ? '<div class="fl-body">' + FL.tableHtml(f.rows, f.view) + '</div>' : '');
  }

  /** After a sort or a filter: the table's body and totals only, so the filter field keeps its focus. */
  function drawFleetRows() {
    const f = state.fleet;
    const body = dom.fleet.querySelector('.fl-table tbody');
    if (!f || !f.rows || !body) return drawFleet();
    const shown = FL.shownRows(f.rows, f.view);
    body.innerHTML = FL.bodyHtml(f.rows, shown);
    dom.fleet.querySelector('.fl-sum').innerHTML = FL.totalsHtml(f.rows, shown);
    dom.fleet.querySelector('.fl-table thead').innerHTML = FL.headHtml(f.view.sort);
  }

  async function openFolder(files) {
    if (state.fleet && state.fleet.progress && state.fleet.progress.running) return;
    const fleet = {
      rows: null, bad: [], refused: [], skipped: 0, progress: null, stop: false, started: Date.now(),
      view: { sort: { key: 'who', dir: 1 }, filter: '', dueOnly: false },
    };
    state.fleet = fleet;
    drawFleet();
    try {
      const got = await FL.scan(files, fleetIo(fleet));
      Object.assign(fleet, { rows: got.rows, bad: got.bad, refused: got.refused, skipped: got.skipped });
      fleet.progress = Object.assign({}, got.progress, { started: fleet.started });
    } catch (err) {
      fleet.rows = fleet.rows || [];
      fleet.progress = null;
      status('Папката не можа да се обработи: ' + esc(err && err.message ? err.message : String(err)), true);
    }
    if (state.fleet === fleet) drawFleet();
  }

  /** Opens the report of a row: the one download, or its downloads merged by the host. */
  async function openRow(row) {
    const files = row.files;
    if (files.length === 1) {
      await handleFiles(files);
    } else {
      const open = state.files;
      const i = await M.doMerge({
        files: open, candidates: files.map((file) => ({ file, name: file.name })), status,
        post: (form) => fetch('api/merge', { method: 'POST', body: form }),
      });
      if (i >= 0 && open === state.files) {
        state.current = i;
        newEntryShown();
      }
      render();
    }
    dom.view.scrollIntoView({ block: 'start' });
  }

  function fleetCsv() {
    const f = state.fleet;
    const lang = window.I18N && window.I18N.lang;
    E.download(E.csvText(FL.csvRows(FL.shownRows(f.rows, f.view)), tr), E.CSV_TYPE, FL.csvName(lang, Date.now()));
  }

  function fleetPrint() {
    const f = state.fleet;
    P.show(FL.printHtml(f.rows, FL.shownRows(f.rows, f.view), window.KVCompany.load(), new Date().toISOString()),
      FL.PAGE_A4_WIDE, 'print-a4');
  }

  dom.fleet.addEventListener('click', (e) => {
    const f = state.fleet;
    if (!f) return;
    const t = e.target;
    if (t.closest('#flStop')) {
      f.stop = true;
      t.closest('#flStop').disabled = true;
      return;
    }
    if (t.closest('#flClose')) {
      state.fleet = null;
      drawFleet();
      return;
    }
    if (!f.rows) return;
    if (t.closest('#flCsv')) return fleetCsv();
    if (t.closest('#flPrint')) return fleetPrint();
    const th = t.closest('th[data-sort]');
    if (th) {
      const key = th.getAttribute('data-sort');
      f.view.sort = { key, dir: f.view.sort.key === key ? -f.view.sort.dir : 1 };
      drawFleetRows();
      return;
    }
    const row = t.closest('tr.fl-row');
    if (row) openRow(f.rows[Number(row.getAttribute('data-row'))]);
  });
  dom.fleet.addEventListener('keydown', (e) => {
    const row = e.target.closest && e.target.closest('tr.fl-row');
    if (!row || (e.key !== 'Enter' && e.key !== ' ')) return;
    e.preventDefault();
    openRow(state.fleet.rows[Number(row.getAttribute('data-row'))]);
  });
  dom.fleet.addEventListener('input', (e) => {
    const f = state.fleet;
    if (!f || e.target.id !== 'flFilter') return;
    f.view.filter = e.target.value;
    drawFleetRows();
  });
  dom.fleet.addEventListener('change', (e) => {
    const f = state.fleet;
    if (!f || e.target.id !== 'flDue') return;
    f.view.dueOnly = e.target.checked;
    drawFleetRows();
  });

  // ---- top-bar actions: printing, the protocol, exports, the company ----------------------

  const E = window.KVExports;
  const P = window.KVPrint;

  /** The current entry, or null after telling the user to open a file first. */
  function needFile() {
    const entry = state.files[state.current];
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
    view: () => (state.files[state.current] ? curView() : null),
    entry: () => state.files[state.current] || null,
  });

  // The page's entry points for the later views and the desktop script.
  window.KV = {
    state,
    get files() { return state.files; },
    get current() { return state.current; },
    get curKind() { return state.curKind; },
    get currentTab() { return state.currentTab; },
    get toggles() { return state.toggles; },
    handleFiles, openFolder, closeFile, selectFile, doMerge, render, reportError, status, setTz, curView, esc,
    openPrint, openProtocol, openCompany, exportCsv, exportJson,
  };

  render();
})();
