/* Kestrelview desktop integration, loaded by the host after the page scripts.
 *
 * It describes the menu bar (shown natively by the program's window through
 * kvSetMenu, or drawn here in HTML when the page runs in a plain browser
 * window), maps menu commands and keyboard shortcuts to the page's actions,
 * keeps the page's local storage across program starts through api/prefs,
 * applies the zoom level and shows the about box and the update dialog.
 * Its texts are Bulgarian and go through I18N.tr like the page's own. */
(function () {
  'use strict';

  const tr = (text) => (window.I18N && typeof window.I18N.tr === 'function' ? window.I18N.tr(text) : text);
  const VERSION = (() => {
    try {
      return new URL(document.currentScript.src).searchParams.get('v') || '';
    } catch (e) {
      return '';
    }
  })();
  const ZOOMS = [0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2];
  const MENU_WAIT = 120;
  const SAVE_WAIT = 400;
  // Settings changed in this run, kept for the life of the window (see app.js).
  const RUN_KEY = 'kvRun';
  // The host could not make its data folder: settings last as long as the page (said once, in the status line).
  const NOT_KEPT = window.kvPrefsNotKept === true;
  const NOT_KEPT_NOTE = 'Настройките няма да се запазят: програмата не можа да създаде папката си с данни.';
  const SOURCE_NOTE = 'За четене на .DDD файловете се използва dddparser — собственият декодер на Kestrelview, стартиран като отделна програма.';

  const $ = (id) => document.getElementById(id);
  const visible = (el) => !!el && el.getClientRects().length > 0 && !el.closest('[hidden]');

  // ---- style -----------------------------------------------------------------

  function addStyle() {
    const css = `
.kvmenubar { display: flex; gap: 2px; padding: 2px 6px; background: #f8f9fb; border-bottom: 1px solid #dde2e8;
  font: 14px "Segoe UI", "Noto Sans", "DejaVu Sans", Arial, sans-serif; user-select: none; position: relative; z-index: 50; }
.kvm-top { position: relative; }
.kvm-topbtn { border: 0; background: none; padding: 3px 9px; border-radius: 4px; cursor: default; }
.kvm-top.open > .kvm-topbtn, .kvm-topbtn:hover { background: #e6eef7; }
.kvm-list { position: absolute; left: 0; top: 100%; min-width: 250px; background: #fff; border: 1px solid #c9d1db;
  box-shadow: 0 4px 14px rgba(0,0,0,.16); padding: 4px 0; display: none; }
.kvm-top.open > .kvm-list { display: block; }
.kvm-item { position: relative; display: flex; align-items: center; gap: 12px; padding: 4px 14px 4px 26px; white-space: nowrap; cursor: default; }
.kvm-item:hover:not(.disabled) { background: #e6eef7; }
.kvm-item.disabled { color: #9aa3b0; }
.kvm-item.checked::before { content: "✓"; position: absolute; left: 9px; }
.kvm-label { flex: 1; }
.kvm-key { color: #6b7785; font-size: 12px; }
.kvm-sub > .kvm-list { left: 100%; top: -5px; }
.kvm-sub:hover:not(.disabled) > .kvm-list { display: block; }
.kvm-arrow { color: #6b7785; }
.kvm-sep { height: 1px; margin: 4px 8px; background: #dde2e8; }
.kvdlg { background: #fff; color: #1f2933; border: 0; border-radius: 10px; box-shadow: 0 10px 40px rgba(0,0,0,.3);
  padding: 20px 24px; max-width: 520px; width: calc(100% - 40px); }
.kvdlg::backdrop { background: rgba(20,30,40,.35); }
.kvdlg h2 { margin: 0 0 6px; font-size: 20px; }
.kvdlg .kvdlg-logo { float: left; margin: 0 16px 8px 0; }
.kvdlg p { margin: 8px 0; }
.kvdlg .kvdlg-btns { clear: both; text-align: right; margin-top: 14px; }
@media print { .kvmenubar, .kvdlg { display: none !important; } html, body { zoom: 1 !important; } }
`;
    const el = document.createElement('style');
    el.id = 'kvDesktopStyle';
    el.textContent = css;
    document.head.appendChild(el);
  }

  // ---- preferences ------------------------------------------------------------------

  let saveTimer = 0;

  function storagePairs() {
    const out = {};
    const ls = window.localStorage;
    for (let i = 0; i < ls.length; i++) {
      const k = ls.key(i);
      out[k] = ls.getItem(k);
    }
    return out;
  }

  function savePrefs(keepalive) {
    clearTimeout(saveTimer);
    saveTimer = 0;
    let body;
    try {
      body = JSON.stringify(storagePairs());
    } catch (e) {
      return;
    }
    try {
      // The (empty) answer is read to its end: an answer left unread is counted as cancelled by the browser.
      fetch('api/prefs', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body, keepalive: !!keepalive })
        .then((res) => res.arrayBuffer())
        .catch(() => {});
    } catch (e) { /* a save that cannot be sent is tried again at the next change */ }
  }

  function saveSoon() {
    if (NOT_KEPT) return;
    clearTimeout(saveTimer);
    saveTimer = setTimeout(() => savePrefs(false), SAVE_WAIT);
  }

  function rememberRun(changes) {
    try {
      const run = JSON.parse(window.sessionStorage.getItem(RUN_KEY) || '{}');
      Object.assign(run, changes);
      window.sessionStorage.setItem(RUN_KEY, JSON.stringify(run));
    } catch (e) { /* without session storage a reload may show the stored copy */ }
  }

  function installPrefKeeper() {
    const S = window.Storage && window.Storage.prototype;
    let ls;
    try {
      ls = window.localStorage;
    } catch (e) {
      return;
    }
    if (!S || !ls) return;
    const { setItem, removeItem, clear } = S;
    S.setItem = function (key, value) {
      const r = setItem.call(this, key, value);
      if (this === ls) {
        rememberRun({ [String(key)]: String(value) });
        saveSoon();
      }
      return r;
    };
    S.removeItem = function (key) {
      const r = removeItem.call(this, key);
      if (this === ls) {
        rememberRun({ [String(key)]: null });
        saveSoon();
      }
      return r;
    };
    S.clear = function () {
      const gone = this === ls ? Object.keys(storagePairs()) : [];
      const r = clear.call(this);
      if (this === ls) {
        rememberRun(Object.fromEntries(gone.map((k) => [k, null])));
        saveSoon();
      }
      return r;
    };
    // A change still waiting when the window goes away is sent at once.
    window.addEventListener('pagehide', () => { if (saveTimer) savePrefs(true); });
    saveSoon();
  }

  // ---- zoom -------------------------------------------------------------------------

  function currentZoom() {
    let z = 0;
    try {
      z = Number(window.localStorage.getItem('kvZoom'));
    } catch (e) { /* no storage: normal size */ }
    return Number.isFinite(z) && z > 0 ? z : 1;
  }

  function applyZoom(z) {
    document.documentElement.style.zoom = z === 1 ? '' : String(z);
    try {
      window.localStorage.setItem('kvZoom', String(z));
    } catch (e) { /* the zoom then lasts for this page only */ }
    menuSoon();
  }

  function zoomStep(dir) {
    const cur = currentZoom();
    let i = ZOOMS.findIndex((z) => z >= cur - 0.000001);
    if (i < 0) i = 4;
    i = Math.min(ZOOMS.length - 1, Math.max(0, i + dir));
    applyZoom(ZOOMS[i]);
  }

  // ---- page state -------------------------------------------------------------------

  const KV = () => window.KV || { files: [], current: -1 };
  const fileShown = () => KV().current >= 0 && !!KV().files[KV().current];

  function tabEntries() {
    const tabs = document.querySelectorAll('#view .tabs [data-tab]');
    if (!fileShown() || !tabs.length) return [{ label: tr('Няма отворен файл'), disabled: true }];
    return Array.from(tabs, (t) => {
      const c = t.cloneNode(true);
      for (const n of c.querySelectorAll('.cnt')) n.remove();
      return {
        id: 'tab:' + t.getAttribute('data-tab'),
        label: tr(c.textContent.trim()),
        checked: t.classList.contains('active'),
      };
    });
  }

  function zoneEntries() {
    const sel = $('tzSel');
    if (!sel) return [];
    return [{
      label: tr('Часова зона'),
      items: Array.from(sel.options, (o) => ({ id: 'tz:' + o.value, label: tr(o.textContent.trim()), checked: o.value === sel.value })),
    }];
  }

  function langEntries() {
    const langs = (window.I18N && window.I18N.LANGS) || [];
    const cur = window.I18N ? window.I18N.lang : 'bg';
    return [{ label: 'Език / Language', items: langs.map(([code, name]) => ({ id: 'lang:' + code, label: name, checked: code === cur })) }];
  }

  const cmdItem = (id, text, key, more) => Object.assign({ id, label: tr(text) + (key ? '\t' + key : '') }, more || {});
  const SEP = { sep: true };

  /** The menu bar as it should look now. */
  function menuSpec() {
    const noFile = !fileShown();
    const merge = $('mergeBtn');
    return [
      {
        label: '&' + tr('Файл'),
        items: [
          cmdItem('open', 'Отвори файл…', 'Ctrl+O'),
          cmdItem('merge', 'Обедини изтеглянията', '', { disabled: !visible(merge) }),
          SEP,
          cmdItem('close', 'Затвори файла', 'Ctrl+W', { disabled: noFile }),
          cmdItem('closeAll', 'Затвори всички', '', { disabled: KV().files.length === 0 }),
          SEP,
          cmdItem('print', 'Печат…', 'Ctrl+P', { disabled: noFile }),
          cmdItem('proto', 'Протокол за водача…', '', { disabled: noFile }),
          {
            label: tr('Експорт'),
            disabled: noFile,
            items: [cmdItem('csv', 'Дейности (CSV)', '', { disabled: noFile }), cmdItem('json', 'Всички данни (JSON)', '', { disabled: noFile })],
          },
          SEP,
          cmdItem('exit', 'Изход', 'Alt+F4'),
        ],
      },
      {
        label: '&' + tr('Изглед'),
        items: [
          ...tabEntries(),
          SEP,
          ...zoneEntries(),
          ...langEntries(),
          SEP,
          cmdItem('zoomIn', 'Увеличи', 'Ctrl++'),
          cmdItem('zoomOut', 'Намали', 'Ctrl+-'),
          cmdItem('zoom0', 'Нормален размер (100%)', 'Ctrl+0', { checked: Math.abs(currentZoom() - 1) < 0.000001 }),
        ],
      },
      { label: '&' + tr('Инструменти'), items: [cmdItem('company', 'Данни на фирмата…')] },
      {
        label: '&' + tr('Помощ'),
        items: [cmdItem('update', 'Провери за обновления…'), cmdItem('about', 'За Kestrelview…')],
      },
    ];
  }

  // ---- menu bar ---------------------------------------------------------------------

  let lastSpec = '';
  let menuTimer = 0;
  let bar = null;
  let openTop = -1;

  function menuSoon() {
    clearTimeout(menuTimer);
    menuTimer = setTimeout(updateMenu, MENU_WAIT);
  }

  function updateMenu() {
    clearTimeout(menuTimer);
    menuTimer = 0;
    const spec = menuSpec();
    const text = JSON.stringify(spec);
    if (text === lastSpec) return;
    lastSpec = text;
    if (typeof window.kvSetMenu === 'function') {
      try {
        window.kvSetMenu(text);
      } catch (e) { /* the window keeps its previous menu */ }
      return;
    }
    drawBar(spec);
  }

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function listOf(items) {
    const list = el('div', 'kvm-list');
    list.setAttribute('role', 'menu');
    for (const it of items) {
      if (it.sep) {
        list.appendChild(el('div', 'kvm-sep'));
        continue;
      }
      const [label, key] = String(it.label).split('\t');
      const row = el('div', 'kvm-item' + (it.disabled ? ' disabled' : '') + (it.checked ? ' checked' : '') + (it.items ? ' kvm-sub' : ''));
      row.setAttribute('role', 'menuitem');
      if (it.disabled) row.setAttribute('aria-disabled', 'true');
      row.appendChild(el('span', 'kvm-label', label));
      if (it.items) {
        row.appendChild(el('span', 'kvm-arrow', '▸'));
        row.appendChild(listOf(it.items));
      } else {
        if (key) row.appendChild(el('span', 'kvm-key', key));
        if (!it.disabled && it.id) row.setAttribute('data-cmd', it.id);
      }
      list.appendChild(row);
    }
    return list;
  }

  function drawBar(spec) {
    if (!bar) {
      bar = el('nav', 'kvmenubar noprint');
      bar.id = 'kvMenuBar';
      bar.setAttribute('data-notr', '');
      bar.setAttribute('role', 'menubar');
      bar.addEventListener('click', onBarClick);
      bar.addEventListener('mouseover', (e) => {
        const top = e.target.closest('.kvm-top');
        if (openTop >= 0 && top) setOpen(Number(top.getAttribute('data-top')));
      });
      document.body.insertBefore(bar, document.body.firstChild);
    }
    bar.innerHTML = '';
    spec.forEach((top, i) => {
      const wrap = el('div', 'kvm-top' + (i === openTop ? ' open' : ''));
      wrap.setAttribute('data-top', String(i));
      const btn = el('button', 'kvm-topbtn', String(top.label).replace('&', ''));
      btn.type = 'button';
      btn.setAttribute('aria-haspopup', 'true');
      wrap.appendChild(btn);
      wrap.appendChild(listOf(top.items || []));
      bar.appendChild(wrap);
    });
  }

  function setOpen(i) {
    openTop = i;
    if (!bar) return;
    for (const t of bar.querySelectorAll('.kvm-top')) t.classList.toggle('open', Number(t.getAttribute('data-top')) === i);
  }

  function onBarClick(e) {
    const top = e.target.closest('.kvm-topbtn');
    if (top) {
      const i = Number(top.parentNode.getAttribute('data-top'));
      setOpen(openTop === i ? -1 : i);
      return;
    }
    const item = e.target.closest('[data-cmd]');
    if (item) cmd(item.getAttribute('data-cmd'));
  }

  document.addEventListener('mousedown', (e) => {
    if (openTop >= 0 && bar && !bar.contains(e.target)) setOpen(-1);
  }, true);

  // ---- commands ---------------------------------------------------------------------

  function clickIfShown(id) {
    const b = $(id);
    if (visible(b)) b.click();
  }

  function openExternal(url) {
    const a = document.createElement('a');
    a.href = url;
    a.target = '_blank';
    a.rel = 'noopener';
    document.body.appendChild(a);
    a.click();
    a.remove();
  }

  const ACTIONS = {
    open: () => { const i = $('fileInput'); if (i) i.click(); },
    merge: () => clickIfShown('mergeBtn'),
    print: () => clickIfShown('btnPrint'),
    proto: () => clickIfShown('btnProto'),
    csv: () => clickIfShown('btnCsv'),
    json: () => clickIfShown('btnJson'),
    company: () => clickIfShown('btnCompany'),
    close: () => { if (fileShown()) KV().closeFile(KV().current); },
    closeAll: () => {
      const b = $('closeAll');
      if (b) b.click();
      else if (KV().files.length) KV().closeFile(0);
    },
    exit: () => {
      if (typeof window.kvClose === 'function') window.kvClose();
      else window.close();
    },
    zoomIn: () => zoomStep(1),
    zoomOut: () => zoomStep(-1),
    zoom0: () => applyZoom(1),
    update: () => checkUpdate(),
    about: () => about(),
  };

  /** Runs a menu command; also what the native window calls as kvMenuCmd. */
  function cmd(id) {
    setOpen(-1);
    id = String(id || '');
    if (id.startsWith('tab:')) {
      const t = document.querySelector('#view .tabs [data-tab="' + CSS.escape(id.slice(4)) + '"]');
      if (visible(t)) t.click();
      return;
    }
    if (id.startsWith('tz:')) {
      const sel = $('tzSel');
      if (!sel) return;
      sel.value = id.slice(3);
      sel.dispatchEvent(new Event('change', { bubbles: true }));
      return;
    }
    if (id.startsWith('lang:')) {
      if (window.I18N) Promise.resolve(window.I18N.setLang(id.slice(5))).then(menuSoon, menuSoon);
      return;
    }
    const action = ACTIONS[id];
    if (action) action();
  }

  // ---- keyboard ---------------------------------------------------------------------

  function onKey(e) {
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
    const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    let id = '';
    if (k === 'o' || e.code === 'KeyO') id = 'open';
    else if (k === 'w' || e.code === 'KeyW') id = 'close';
    else if (k === 'p' || e.code === 'KeyP') id = fileShown() ? 'print' : '';
    else if (k === '+' || k === '=') id = 'zoomIn';
    else if (k === '-' || k === '_') id = 'zoomOut';
    else if (k === '0') id = 'zoom0';
    if (!id) return;
    e.preventDefault();
    e.stopPropagation();
    cmd(id);
  }

  // ---- dialogs ----------------------------------------------------------------------

  /**
   * A modal box of this script. It is a dialog element shown modally, so that it also stands above a
   * dialog of the page that is open when the command arrives (a native menu stays usable meanwhile).
   */
  function dialog(title, build) {
    const box = el('dialog', 'kvdlg');
    const h = el('h2', '', title);
    h.id = 'kvDlgTitle' + Date.now();
    box.setAttribute('aria-labelledby', h.id);
    const close = () => {
      if (box.open) box.close();
      box.remove();
    };
    box.addEventListener('cancel', (e) => {
      e.preventDefault();
      close();
    });
    build(box, h);
    const btns = el('div', 'kvdlg-btns');
    const ok = el('button', 'kvdlg-close', 'Затвори');
    ok.type = 'button';
    ok.addEventListener('click', close);
    btns.appendChild(ok);
    box.appendChild(btns);
    document.body.appendChild(box);
    box.showModal();
    ok.focus();
    return { box, close };
  }

  /** The update note of a status record of api/update (empty when updates are off). */
  function updText(st, short) {
    if (!st || !st.enabled) return '';
    if (st.ready) return (short ? ' · ' : '') + 'Версия {0} ще се инсталира при затваряне.'.replace('{0}', st.ready);
    if (short) return '';
    if (st.error) return 'Няма връзка със сървъра за обновления.';
    return 'Имате последната версия.';
  }

  async function updateStatus(method) {
    const res = await fetch('api/update', { method });
    if (!res.ok) throw new Error('HTTP ' + res.status);
    return res.json();
  }

  function about() {
    const { box: dlg, close } = dialog('Kestrelview', (box, h) => {
      const logo = el('img', 'kvdlg-logo');
      logo.src = 'static/logo.svg';
      logo.alt = '';
      logo.width = 56;
      logo.height = 56;
      box.appendChild(logo);
      box.appendChild(h);
      const ver = el('p', 'kvdlg-version');
      ver.appendChild(el('span', '', 'Версия ' + (VERSION || '—')));
      const note = el('span', 'kvdlg-upd');
      ver.appendChild(note);
      box.appendChild(ver);
      box.appendChild(el('p', '', 'Програма за четене и проверка на тахографски .DDD файлове (шофьорски карти и бордови устройства).'));
      box.appendChild(el('p', 'muted', 'Файловете се обработват само на този компютър и не се съхраняват.'));
      box.appendChild(el('p', 'muted', SOURCE_NOTE));
      updateStatus('GET').then((st) => { note.textContent = updText(st, true); }, () => {});
    });
    dlg.classList.add('kvabout');
    // A click on the backdrop lands on the dialog element itself, outside its content.
    dlg.addEventListener('click', (e) => {
      if (e.target !== dlg) return;
      const r = dlg.getBoundingClientRect();
      if (e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom) close();
    });
  }

  function checkUpdate() {
    let text;
    const { box: dlg } = dialog('Обновления', (box, h) => {
      box.appendChild(h);
      text = el('p', 'kvdlg-updtext', 'Проверка…');
      box.appendChild(text);
    });
    dlg.classList.add('kvupdate');
    updateStatus('POST').then((st) => {
      if (st && st.enabled) text.textContent = updText(st, false);
      else if (st && st.enabled === false) text.textContent = 'Автоматичните обновления са изключени в тази версия на програмата.';
      else text.textContent = 'Няма връзка със сървъра за обновления.';
    }, () => { text.textContent = 'Няма връзка със сървъра за обновления.'; });
  }

  // ---- start ------------------------------------------------------------------------

  function watchPage() {
    const mo = new MutationObserver((records) => {
      if (records.some((r) => !(bar && bar.contains(r.target)) && !(r.target.closest && r.target.closest('dialog.kvdlg')))) menuSoon();
    });
    mo.observe(document.documentElement, { subtree: true, childList: true, attributes: true, attributeFilter: ['class', 'hidden', 'lang'] });
  }

  addStyle();
  installPrefKeeper();
  if (NOT_KEPT && window.KV) window.KV.status(NOT_KEPT_NOTE);
  applyZoom(currentZoom());
  window.addEventListener('keydown', onKey, true);
  window.kvMenuCmd = cmd;
  watchPage();
  updateMenu();
  window.kvDesktop = { version: VERSION, cmd, menuSpec, updText, zoomStep, ZOOMS };
})();
