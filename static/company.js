/* Kestrelview page: the company details printed on protocols and A4 reports.
 *
 * The record lives in local storage under "company". Reading, cleaning and the
 * printed blocks are pure functions; `openDialog` runs the "⚙ Фирма" dialog. */
(function (root) {
  'use strict';

  const F = root.KVFormat || (typeof require === 'function' ? require('./format.js') : null);
  const { esc } = F;

  const KEY = 'company';
  const FIELDS = ['Name', 'Eik', 'Addr', 'Person', 'Role'];
  const LOGO_MAX = 307200;
  const LOGO_TYPES = ['image/png', 'image/jpeg', 'image/svg+xml'];
  const LOGO_RE = /^data:image\/(png|jpeg|svg\+xml)[;,]/;

  /** A clean record: the five texts trimmed, the logo only when it is an image data address. */
  function clean(value) {
    const src = value && typeof value === 'object' && !Array.isArray(value) ? value : {};
    const out = {};
    for (const k of FIELDS) out[k] = typeof src[k] === 'string' ? src[k].trim() : '';
    if (typeof src.Logo === 'string' && LOGO_RE.test(src.Logo)) out.Logo = src.Logo;
    return out;
  }

  /** The record behind a stored text; an unreadable record counts as empty. */
  function parse(text) {
    if (typeof text !== 'string' || text === '') return clean(null);
    try {
      return clean(JSON.parse(text));
    } catch (e) {
      return clean(null);
    }
  }

  function serialize(record) {
    const c = clean(record);
    const out = {};
    for (const k of FIELDS) out[k] = c[k];
    if (c.Logo) out.Logo = c.Logo;
    return JSON.stringify(out);
  }

  function storage() {
    try {
      return root.localStorage || null;
    } catch (e) {
      return null;
    }
  }

  function load() {
    const s = storage();
    try {
      return parse(s ? s.getItem(KEY) : null);
    } catch (e) {
      return clean(null);
    }
  }

  /** Stores the record; false when the browser refused (storage full or unavailable). */
  function save(record) {
    const s = storage();
    if (!s) return false;
    try {
      s.setItem(KEY, serialize(record));
      return true;
    } catch (e) {
      return false;
    }
  }

  /** Why a chosen logo file cannot be used ('' when it can): too large, or not one of the image kinds. */
  function logoProblem(file) {
    if (!file) return '';
    if (Number(file.size) > LOGO_MAX) return 'Логото е твърде голямо (макс. 300 KB).';
    if (!LOGO_TYPES.includes(file.type)) return 'Логото трябва да е изображение PNG, JPG или SVG.';
    return '';
  }

  function logoImg(c, cls) {
    return c.Logo ? '<img class="' + cls + '" src="' + esc(c.Logo) + '" alt="">' : '';
  }

  function hasCompany(c) {
    return !!(c && (c.Name || c.Logo));
  }

  /** The company header of A4 reports; empty unless a name or a logo is stored. */
  function reportHeaderHtml(company) {
    const c = clean(company);
    if (!hasCompany(c)) return '';
    const line = (c.Name ? '<b>' + esc(c.Name) + '</b>' : '') + (c.Eik ? ' · ЕИК ' + esc(c.Eik) : '');
    return '<div class="pcompany"><div class="pco-text"><div>' + line + '</div>' + (c.Addr ? '<div>' + esc(c.Addr) + '</div>' : '') +
      '</div>' + logoImg(c, 'pco-logo') + '</div>';
  }

  /** The company block at the top of a driver protocol; a blank line to fill in when no name is stored. */
  function protocolBlockHtml(company) {
    const c = clean(company);
    const name = c.Name ? '<b>' + esc(c.Name) + '</b>' : '<b>________________________</b> (фирма)';
    return '<div class="pcompany"><div class="pco-text"><div>' + name + (c.Eik ? ' · ЕИК ' + esc(c.Eik) : '') + '</div>' +
      (c.Addr ? '<div>' + esc(c.Addr) + '</div>' : '') + '</div>' + logoImg(c, 'pco-logo') + '</div>';
  }

  // ---- the dialog ------------------------------------------------------------------

  let dialogState = null;

  function tr(text) {
    return root.I18N && typeof root.I18N.tr === 'function' ? root.I18N.tr(text) : text;
  }

  function showLogo(doc, logo) {
    const box = doc.getElementById('coLogoPrev');
    box.innerHTML = logo
      ? '<img src="' + esc(logo) + '" alt=""> <button type="button" id="coLogoDel">Премахни</button>'
      : '';
    const del = doc.getElementById('coLogoDel');
    if (del) {
      del.addEventListener('click', () => {
        dialogState.logo = '';
        showLogo(doc, '');
      });
    }
  }

  /** Wires the dialog once; its controls are in the page's markup. */
  function bind(doc) {
    const dlg = doc.getElementById('dlgCompany');
    if (!dlg || dlg.hasAttribute('data-bound')) return dlg;
    dlg.setAttribute('data-bound', '1');
    const input = doc.getElementById('coLogo');
    input.addEventListener('change', () => {
      const file = input.files && input.files[0];
      if (!file) return;
      const problem = logoProblem(file);
      if (problem) {
        root.alert(tr(problem));
        input.value = '';
        return;
      }
      const reader = new root.FileReader();
      reader.onload = () => {
        const url = String(reader.result || '');
        if (!LOGO_RE.test(url)) {
          root.alert(tr('Логото трябва да е изображение PNG, JPG или SVG.'));
          input.value = '';
          return;
        }
        dialogState.logo = url;
        showLogo(doc, url);
      };
      reader.readAsDataURL(file);
    });
    doc.getElementById('coCancel').addEventListener('click', () => dlg.close());
    doc.getElementById('coSave').addEventListener('click', () => {
      const rec = {};
      for (const k of FIELDS) rec[k] = doc.getElementById('co' + k).value;
      if (dialogState.logo) rec.Logo = dialogState.logo;
      if (!save(rec)) {
        root.alert(tr('Данните на фирмата не можаха да се запазят в този браузър.'));
        return;
      }
      dlg.close();
      if (typeof dialogState.onSaved === 'function') dialogState.onSaved(clean(rec));
    });
    closeOnBackdrop(dlg);
    return dlg;
  }

  /** A click on the dialog's backdrop (outside its box) closes it, like Escape does. */
  function closeOnBackdrop(dlg) {
    dlg.addEventListener('click', (e) => {
      if (e.target !== dlg) return;
      const r = dlg.getBoundingClientRect();
      const inside = e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom;
      if (!inside) dlg.close();
    });
  }

  /** Opens the company dialog filled from the stored record; onSaved(record) runs after "Запази". */
  function openDialog(onSaved) {
    const doc = root.document;
    const dlg = bind(doc);
    if (!dlg) return;
    const c = load();
    dialogState = { logo: c.Logo || '', onSaved };
    for (const k of FIELDS) doc.getElementById('co' + k).value = c[k];
    doc.getElementById('coLogo').value = '';
    showLogo(doc, dialogState.logo);
    if (!dlg.open) dlg.showModal();
    doc.getElementById('coName').focus();
  }

  const api = {
    KEY, FIELDS, LOGO_MAX, LOGO_TYPES, clean, parse, serialize, load, save, logoProblem, hasCompany,
    reportHeaderHtml, protocolBlockHtml, openDialog, closeOnBackdrop,
  };
  root.KVCompany = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
