// How long the page takes on the largest downloads, in Debian's chromium against the real program:
//
//   KV_BIN_DIR=<build>/bin node bench/page/page_bench.mjs [--runs 5] [--json out.json] [sample ...]
//
// Per sample and language (the medians of the runs, in milliseconds):
//   open     file chosen → summary drawn, less the host's answer (the end of the api/parse response)
//   tab      one click on a report tab → drawn (each tab of the file; the slowest tab's median is shown)
//   period   one click on a period button → drawn (the slowest button)
//   zone     the time-zone switch → drawn (there and back, the slower way)
//   day      a click on the newest day of the days tab → its detail drawn (and the click that closes it)
// "Drawn" is the first task after the next frame: script, style, layout and paint of what the click
// changed. Nothing here passes or fails; the targets are printed beside the figures.
import fs from 'node:fs';
import path from 'node:path';
import { binaries, startHost, scratch, tearDown, launchPage, SAMPLES_DIR } from '../../tests/js/e2e/harness.mjs';

const TARGETS = { open: 300, tab: 100, period: 100, zone: 100, day: 50 };
const DEFAULT_SAMPLES = ['card/se-testcard-gen2.ddd', 'vu/es-vu-gen1-5104JNL.ddd'];

function parseArgs(argv) {
  const out = { runs: 5, json: '', samples: [] };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--runs') out.runs = Math.max(1, Number(argv[++i]) || 5);
    else if (argv[i] === '--json') out.json = argv[++i] || '';
    else out.samples.push(argv[i]);
  }
  if (!out.samples.length) out.samples = DEFAULT_SAMPLES;
  return out;
}

const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};

// In the page: notes when the report header first appears and when the frame after it has been drawn.
function watchFirstDraw() {
  window.__kvBench = { drawn: 0 };
  new MutationObserver((_, obs) => {
    if (!document.querySelector('#view .card.head')) return;
    obs.disconnect();
    requestAnimationFrame(() => setTimeout(() => { window.__kvBench.drawn = performance.now(); }, 0));
  }).observe(document, { subtree: true, childList: true });
}

/** In the page: runs act() (a click) and resolves with the time until the frame after it is drawn. */
async function timeClick(page, selector, how) {
  return page.evaluate(async ([sel, kind]) => {
    const el = document.querySelector(sel);
    if (!el) throw new Error('nothing matches ' + sel);
    const t0 = performance.now();
    if (kind === 'select') {
      el.value = el.value === 'UTC' ? 'Europe/Sofia' : 'UTC';
      el.dispatchEvent(new Event('change', { bubbles: true }));
    } else {
      el.click();
    }
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  }, [selector, how]);
}

async function openOnce(page, url, file, lang) {
  await page.goto(url);
  await page.evaluate((l) => window.I18N.setLang(l), lang);
  await page.waitForFunction((l) => window.I18N.lang === l, lang);
  await page.evaluate(watchFirstDraw);
  await page.setInputFiles('#fileInput', [file]);
  await page.waitForFunction(() => window.__kvBench.drawn > 0, null, { timeout: 120000 });
  return page.evaluate(() => {
    const e = performance.getEntriesByType('resource').filter((r) => r.name.includes('api/parse')).pop();
    return { drawn: window.__kvBench.drawn, answered: e.responseEnd, host: e.responseEnd - e.startTime };
  });
}

async function measure(page, url, file, lang, runs) {
  const open = [];
  const host = [];
  for (let i = 0; i < runs; i++) {
    const r = await openOnce(page, url, file, lang);
    open.push(r.drawn - r.answered);
    host.push(r.host);
  }
  // Clicks on the page of the last opening.
  const tabs = await page.$$eval('#view .tabs [data-tab]', (ts) => ts.map((t) => t.getAttribute('data-tab')));
  const perTab = {};
  for (const key of tabs.filter((k) => k !== 'days').concat(['days'])) {
    const xs = [];
    for (let i = 0; i < runs; i++) {
      xs.push(await timeClick(page, '#view .tabs [data-tab="' + key + '"]'));
      if (key !== 'days') await timeClick(page, '#view .tabs [data-tab="days"]');
    }
    perTab[key] = median(xs);
  }
  const periods = await page.$$eval('#view [data-from]', (bs) => bs.map((b) => b.getAttribute('data-from')));
  const perPeriod = {};
  for (let i = 0; i < runs; i++) {
    for (const from of periods) {
      (perPeriod[from] = perPeriod[from] || []).push(await timeClick(page, '#view [data-from="' + from + '"]'));
    }
  }
  const zone = [];
  for (let i = 0; i < 2 * runs; i++) zone.push(await timeClick(page, '#tzSel', 'select'));
  const there = median(zone.filter((_, i) => i % 2 === 0));
  const back = median(zone.filter((_, i) => i % 2 === 1));
  const day = [];
  for (let i = 0; i < runs; i++) {
    day.push(await timeClick(page, '#view .day .drow'));
    day.push(await timeClick(page, '#view .day .drow'));
  }
  const slowest = (o) => Object.entries(o).reduce((m, [k, v]) => (v > m[1] ? [k, v] : m), ['', -1]);
  const periodMedians = Object.fromEntries(Object.entries(perPeriod).map(([k, v]) => [k, median(v)]));
  return {
    host: median(host),
    open: median(open),
    tab: slowest(perTab),
    tabs: perTab,
    period: slowest(periodMedians),
    zone: Math.max(there, back),
    day: median(day),
  };
}

const fmt = (x) => (Number.isFinite(x) ? Math.round(x).toString() : '—');

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const bins = binaries();
  if (bins.skip) {
    console.error(bins.skip);
    process.exit(2);
  }
  const files = args.samples.map((s) => (path.isAbsolute(s) ? s : path.join(SAMPLES_DIR, s))).filter((f) => {
    if (fs.existsSync(f)) return true;
    console.error('skipped (not there): ' + f);
    return false;
  });
  const s = { dir: scratch(), host: null, browser: null };
  const results = [];
  try {
    const errors = [];
    ({ browser: s.browser } = await launchPage(errors, errors));
    const page = await (await s.browser.newContext({ viewport: { width: 1366, height: 900 } })).newPage();
    page.on('pageerror', (e) => errors.push(String(e)));
    s.host = await startHost(bins.kestrelview, s.dir);
    for (const file of files) {
      for (const lang of ['bg', 'en']) {
        const r = await measure(page, s.host.url, file, lang, args.runs);
        results.push({ sample: path.basename(file, '.ddd'), lang, ...r });
        console.error(path.basename(file) + ' ' + lang + ': done');
      }
    }
    if (errors.length) console.error('page errors: ' + errors.join('\n'));
  } finally {
    await tearDown(s);
  }
  console.log('| sample | lang | host answer | open (beyond host) ≤' + TARGETS.open + ' | slowest tab ≤' + TARGETS.tab +
    ' | slowest period ≤' + TARGETS.period + ' | time zone ≤' + TARGETS.zone + ' | day ≤' + TARGETS.day + ' |');
  console.log('|---|---|---|---|---|---|---|---|');
  for (const r of results) {
    console.log('| ' + [r.sample, r.lang, fmt(r.host), fmt(r.open), fmt(r.tab[1]) + ' (' + r.tab[0] + ')',
      fmt(r.period[1]), fmt(r.zone), fmt(r.day)].join(' | ') + ' |');
  }
  if (args.json) fs.writeFileSync(args.json, JSON.stringify(results, null, 2));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
