/* Kestrelview page: interface language.
 *
 * The page is written in Bulgarian. Another language is shown by translating
 * the page in place: every text node and every title, placeholder, alt and
 * aria-label with Cyrillic letters is looked up in the dictionary
 * static/i18n/<code>.json and replaced; texts added later are translated as
 * they appear. The Bulgarian source of each node is remembered, so switching
 * back needs no reload. Values that come from files stay as they are unless
 * the dictionary holds them.
 *
 * Dictionary keys are exact texts, or patterns with placeholders {0}, {1}, …
 * that match any text (at least one character, as little as possible); the
 * value places the translated parts by the same numbers. Keys starting with
 * "//" are comments.
 *
 * A violation's text is not looked up in the dictionary: it is written from
 * the rule catalogue's templates (api/rule-texts, {piece: {bg, en}}) and the
 * violation's own pieces ("message") and parameters ("params"). The page
 * notes each violation text it shows (`showViolation`), and that text is
 * translated from its violation. */
(function (root) {
  'use strict';

  const LANGS = [
    ['bg', 'Български'],
    ['en', 'English'],
  ];
  const known = (code) => LANGS.some(([c]) => c === code);
  const CYR = /[\u0400-\u04FF]/;
  const hasCyr = (s) => CYR.test(s);
  const MAX_DEPTH = 6;
  const SEPARATORS = ['; ', ' — ', ' · ', ': ', ', ', ' и '];
  const TRAIL = /^([\s\S]*?[^\s—·:,;(])(\s*[—·:,;(][\s—·:,;(]*)$/;
  const LEAD = /^(\s*[—·:,;)][\s—·:,;)]*)([\s\S]+)$/;
  const ATTRS = ['title', 'placeholder', 'alt', 'aria-label'];

  // ---- dictionary ----------------------------------------------------------

  const exact = new Map();
  let patterns = []; // {re, nums, value, len}
  const cache = new Map();
  const missing = new Set();
  let lang = 'bg';

  const escapeRe = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

  function compile(key, value) {
    const nums = [];
    const parts = key.split(/\{(\d+)\}/);
    let src = '';
    parts.forEach((p, i) => {
      if (i % 2) {
        nums.push(Number(p));
        src += '([\\s\\S]+?)';
      } else {
        src += escapeRe(p);
      }
    });
    return { re: new RegExp('^' + src + '$'), nums, value, len: key.length };
  }

  /** Replaces the dictionary; the cache and the missing texts start afresh. */
  function load(dict) {
    exact.clear();
    cache.clear();
    missing.clear();
    const list = [];
    for (const [k, v] of Object.entries(dict || {})) {
      if (k.startsWith('//') || typeof v !== 'string') continue;
      if (/\{\d+\}/.test(k)) list.push(compile(k, v));
      else exact.set(k.trim(), v);
    }
    list.sort((a, b) => b.len - a.len);
    patterns = list;
  }

  // ---- translating one text --------------------------------------------------

  /** A piece of a composed text: kept when it has no Cyrillic or finds no translation. */
  function part(text, depth) {
    if (!hasCyr(text)) return text;
    const m = /^(\s*)([\s\S]*?)(\s*)$/.exec(text);
    const r = tx(m[2], depth);
    return r === null ? text : m[1] + r + m[3];
  }

  function fromPattern(p, m, depth) {
    const got = new Map();
    p.nums.forEach((n, i) => { if (!got.has(n)) got.set(n, m[i + 1]); });
    return p.value.replace(/\{(\d+)\}/g, (_, n) => {
      const v = got.get(Number(n));
      return v === undefined ? '' : part(v, depth + 1);
    });
  }

  // ---- rule messages -------------------------------------------------------

  let ruleTexts = null; // the catalogue's templates, once fetched
  const shown = new Map(); // a violation text as the page shows it → its violation and the page's rewrite

  const pad2 = (n) => (n < 10 ? '0' : '') + n;
  /** Minutes as hours:minutes, the hours rounded down ("-0:30" is "-1:30"). */
  function hmf(m) {
    const h = Math.floor(m / 60);
    return h + ':' + pad2(m - 60 * h);
  }

  function param(v, name, asHours) {
    const own = v.params && typeof v.params === 'object' ? v.params[name] : undefined;
    const x = own === undefined || own === null ? v[name] : own;
    if (typeof x === 'string') return x;
    if (Number.isInteger(x)) return asHours ? hmf(x) : String(x);
    return '';
  }

  /** A violation's message in a language, from the templates (those fetched when none are given). */
  function ruleText(v, code, texts) {
    const table = texts || ruleTexts || {};
    let out = '';
    for (const piece of v && Array.isArray(v.message) ? v.message : []) {
      const t = table[piece] && table[piece][code];
      if (typeof t === 'string') out += t.replace(/\{(\w+)(:hm)?\}/g, (_, name, hm) => param(v, name, !!hm));
    }
    return out;
  }

  /** Notes that the page shows `text` for violation `v`, after `rewrite` (local times); returns `text`. */
  function showViolation(text, v, rewrite) {
    const key = String(text).trim();
    if (key && v && Array.isArray(v.message)) shown.set(key, { v, rewrite: rewrite || ((s) => s) });
    return text;
  }

  /** The translation of a trimmed text, or null. */
  function tx(text, depth) {
    const note = ruleTexts && shown.get(text);
    if (note) {
      const r = ruleText(note.v, lang);
      if (r) return note.rewrite(r);
    }
    if (exact.has(text)) return exact.get(text);
    let fallback = null;
    for (const p of patterns) {
      const m = p.re.exec(text);
      if (!m) continue;
      const r = fromPattern(p, m, depth);
      if (!hasCyr(r)) return r;
      if (fallback === null) fallback = r;
    }
    if (depth > MAX_DEPTH) return fallback;
    const t = TRAIL.exec(text);
    if (t) {
      const r = tx(t[1], depth + 1);
      if (r !== null && !hasCyr(r)) return r + t[2];
    }
    const l = LEAD.exec(text);
    if (l) {
      const r = tx(l[2], depth + 1);
      if (r !== null && !hasCyr(r)) return l[1] + r;
    }
    for (const sep of SEPARATORS) {
      if (!text.includes(sep)) continue;
      const joined = text.split(sep).map((p) => part(p, depth + 1)).join(sep === ' и ' ? ' and ' : sep);
      if (!hasCyr(joined)) return joined;
      if (fallback === null) fallback = joined;
      break;
    }
    return fallback;
  }

  /** The text in the current language; Bulgarian texts are the page's own. */
  function tr(text) {
    if (lang === 'bg' || typeof text !== 'string' || text === '' || !hasCyr(text)) return text;
    const hit = cache.get(text);
    if (hit !== undefined) return hit;
    const m = /^(\s*)([\s\S]*?)(\s*)$/.exec(text);
    const core = m[2];
    let r = tx(core, 0);
    if (r === null || hasCyr(r)) missing.add(core);
    if (r === null) r = core;
    const out = m[1] + r + m[3];
    cache.set(text, out);
    return out;
  }

  // ---- translating the page ----------------------------------------------------

  const srcText = new WeakMap(); // text node -> Bulgarian source
  const shownText = new WeakMap(); // text node -> what this script last wrote
  const srcAttr = new WeakMap(); // element -> Map(attribute -> source)
  const shownAttr = new WeakMap(); // element -> Map(attribute -> written)
  let titleSource = null;

  function excluded(node) {
    for (let n = node.nodeType === 1 ? node : node.parentNode; n && n.nodeType === 1; n = n.parentNode) {
      if (n.hasAttribute('data-notr') || n.nodeName === 'SCRIPT' || n.nodeName === 'STYLE') return true;
    }
    return false;
  }

  function textNode(node) {
    let src = srcText.get(node);
    if (src === undefined || node.data !== shownText.get(node)) src = node.data;
    if (!hasCyr(src)) {
      srcText.delete(node);
      return;
    }
    srcText.set(node, src);
    const out = lang === 'bg' ? src : tr(src);
    shownText.set(node, out);
    if (node.data !== out) node.data = out;
  }

  function mapOf(store, el) {
    let m = store.get(el);
    if (!m) store.set(el, (m = new Map()));
    return m;
  }

  function attribute(el, name) {
    const now = el.getAttribute(name);
    const srcs = mapOf(srcAttr, el);
    const shown = mapOf(shownAttr, el);
    let src = srcs.get(name);
    if (now === null) {
      srcs.delete(name);
      return;
    }
    if (src === undefined || now !== shown.get(name)) src = now;
    if (!hasCyr(src)) {
      srcs.delete(name);
      return;
    }
    srcs.set(name, src);
    const out = lang === 'bg' ? src : tr(src);
    shown.set(name, out);
    if (now !== out) el.setAttribute(name, out);
  }

  function element(el) {
    for (const name of ATTRS) {
      if (el.hasAttribute(name) && (srcAttr.get(el)?.has(name) || hasCyr(el.getAttribute(name)))) attribute(el, name);
    }
  }

  /** Translates (or, in Bulgarian, restores) a part of the page, the part itself included. */
  function translatePart(top) {
    const doc = root.document;
    if (!top || excluded(top.nodeType === 3 ? top.parentNode || top : top)) return;
    if (top.nodeType === 3) {
      if (srcText.has(top) || hasCyr(top.data)) textNode(top);
      return;
    }
    if (top.nodeType !== 1) return;
    const walker = doc.createTreeWalker(top, 5 /* elements and text */, {
      acceptNode(n) {
        if (n.nodeType === 1 && (n.hasAttribute('data-notr') || n.nodeName === 'SCRIPT' || n.nodeName === 'STYLE')) return 2;
        return 1;
      },
    });
    for (let n = walker.currentNode; n; n = walker.nextNode()) {
      if (n.nodeType === 1) element(n);
      else if (srcText.has(n) || hasCyr(n.data)) textNode(n);
    }
  }

  function translateTitle() {
    const doc = root.document;
    if (titleSource === null) {
      if (lang === 'bg') return;
      titleSource = doc.title;
    }
    const out = lang === 'bg' ? titleSource : tr(titleSource);
    if (doc.title !== out) doc.title = out;
  }

  let observer = null;

  function onMutations(records) {
    if (lang === 'bg') return;
    for (const rec of records) {
      if (rec.type === 'characterData') {
        if (!excluded(rec.target) && hasCyr(rec.target.data)) textNode(rec.target);
      } else if (rec.type === 'attributes') {
        if (!excluded(rec.target)) attribute(rec.target, rec.attributeName);
      } else {
        for (const n of rec.addedNodes) translatePart(n);
      }
    }
    // The changes made just now are this script's own.
    observer.takeRecords();
  }

  function watch() {
    if (observer || !root.MutationObserver || !root.document.body) return;
    observer = new root.MutationObserver(onMutations);
    observer.observe(root.document.body, {
      subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ATTRS,
    });
  }

  // ---- switching language ---------------------------------------------------------

  const dictionaries = new Map();
  let switchSeq = 0;

  async function dictionary(code) {
    if (dictionaries.has(code)) return dictionaries.get(code);
    const res = await root.fetch('static/i18n/' + code + '.json?v=25');
    if (!res.ok) throw new Error('dictionary ' + code + ': HTTP ' + res.status);
    const dict = await res.json();
    dictionaries.set(code, dict);
    return dict;
  }

  let loaded = null; // code of the dictionary in use

  async function fetchRuleTexts() {
    if (ruleTexts) return;
    const res = await root.fetch('api/rule-texts');
    if (!res.ok) throw new Error('rule texts: HTTP ' + res.status);
    ruleTexts = await res.json();
    cache.clear();
  }

  async function setLang(code) {
    const next = known(code) ? code : 'bg';
    const seq = ++switchSeq;
    try {
      root.localStorage.setItem('lang', next);
    } catch (e) { /* storage may be unavailable */ }
    if (next !== 'bg' && loaded !== next) {
      try {
        const dict = await dictionary(next);
        if (seq !== switchSeq) return;
        load(dict);
        loaded = next;
      } catch (e) {
        if (root.console) root.console.error('language ' + next + ':', e);
      }
      try {
        await fetchRuleTexts();
      } catch (e) {
        if (root.console) root.console.error('language ' + next + ':', e);
      }
      if (seq !== switchSeq) return;
    }
    lang = next;
    const doc = root.document;
    if (doc) {
      doc.documentElement.lang = next;
      // Until another language was shown there is nothing to put back.
      if (doc.body && (next !== 'bg' || loaded !== null)) {
        translatePart(doc.body);
        if (observer) observer.takeRecords();
      }
      translateTitle();
      const sel = doc.getElementById('langSel');
      if (sel) sel.value = next;
    }
  }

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
    get lang() { return lang; },
    missing,
    tr,
    setLang,
    ruleText,
    showViolation,
    /** Uses the given dictionary for a language without fetching it (tests, embedding). */
    useDictionary(code, dict) {
      dictionaries.set(code, dict);
      if (loaded === code) loaded = null;
      return setLang(code);
    },
  };

  function start() {
    const sel = root.document.getElementById('langSel');
    if (sel) {
      sel.innerHTML = '';
      for (const [code, name] of LANGS) {
        const o = root.document.createElement('option');
        o.value = code;
        o.textContent = name;
        sel.appendChild(o);
      }
      sel.addEventListener('change', () => I18N.setLang(sel.value));
    }
    watch();
    I18N.setLang(stored());
  }

  root.I18N = I18N;
  if (root.document) {
    if (root.document.readyState === 'loading') root.document.addEventListener('DOMContentLoaded', start);
    else start();
  }
  if (typeof module === 'object' && module.exports) module.exports = I18N;
})(typeof globalThis !== 'undefined' ? globalThis : this);
