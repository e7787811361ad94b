/* Kestrelview page: interface language.
 *
 * The page is written in Bulgarian. This script keeps the language setting
 * and the language selector; the translation of the page in place through
 * the dictionaries in static/i18n/ is built on top of I18N.tr. */
(function (root) {
  'use strict';

  const LANGS = [
    ['bg', 'Български'],
    ['en', 'English'],
  ];
  const known = (code) => LANGS.some(([c]) => c === code);

  function stored() {
    try {
      const v = root.localStorage && root.localStorage.getItem('lang');
      return known(v) ? v : 'bg';
    } catch (e) {
      return 'bg';
    }
  }

  const I18N = {
    LANGS,
    lang: 'bg',
    missing: new Set(),
    /** The text in the current language; Bulgarian texts are the page's own. */
    tr(text) {
      return text;
    },
    setLang(code) {
      const lang = known(code) ? code : 'bg';
      I18N.lang = lang;
      try {
        root.localStorage.setItem('lang', lang);
      } catch (e) { /* storage may be unavailable */ }
      if (root.document) {
        root.document.documentElement.lang = lang;
        const sel = root.document.getElementById('langSel');
        if (sel) sel.value = lang;
      }
      return Promise.resolve();
    },
  };

  function fillSelector() {
    const sel = root.document.getElementById('langSel');
    if (!sel) return;
    sel.innerHTML = '';
    for (const [code, name] of LANGS) {
      const o = root.document.createElement('option');
      o.value = code;
      o.textContent = name;
      sel.appendChild(o);
    }
    sel.addEventListener('change', () => I18N.setLang(sel.value));
    I18N.setLang(stored());
  }

  root.I18N = I18N;
  if (root.document) {
    if (root.document.readyState === 'loading') root.document.addEventListener('DOMContentLoaded', fillSelector);
    else fillSelector();
  }
  if (typeof module === 'object' && module.exports) module.exports = I18N;
})(typeof globalThis !== 'undefined' ? globalThis : this);
