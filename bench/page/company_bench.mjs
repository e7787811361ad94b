// The company table on a month's folder, in Debian's chromium against the real program, beside
// `kestrelview analyze --merge` on the same folder with the same number of jobs:
//
//   KV_BIN_DIR=<build>/bin node bench/page/company_bench.mjs [--runs 3] [--files 1000] [--json out.json] [--keep DIR]
//
// The folder: `files` synthetic downloads written by dddsynth, half 28-day driver cards of files/10
// drivers (five downloads each, one after another), half 28-day vehicle units of files/20 vehicles (ten
// each). Per language, the medians of the runs:
//   page     folder chosen → every row of the table drawn (the files go to the host as many at a time as
//            its decode queue lets in; that number is the jobs of the command line)
//   cli      `kestrelview analyze --merge --format json -j <jobs>` over the folder, to its end
//   ratio    page / cli (the aim: at most 1.5)
//   memory   the page's JavaScript heap after a garbage collection, and its renderer's resident memory,
//            at the end (the aim: under 300 MB); the host's peak resident memory
// The folder is picked with the folder button (a folder dropped goes the same way from its list of
// files on). Nothing here passes or fails.
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync, execFileSync } from 'node:child_process';
import { binaries, startHost, scratch, tearDown, launchPage } from '../../tests/js/e2e/harness.mjs';
import { driver, vehicle, cardDescription, unitDescription } from '../../tests/js/e2e/fleet-fixtures.mjs';

const AIM = { ratio: 1.5, memoryMB: 300 };

function parseArgs(argv) {
  const out = { runs: 3, files: 1000, json: '', keep: '' };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--runs') out.runs = Math.max(1, Number(argv[++i]) || 3);
    else if (argv[i] === '--files') out.files = Math.max(20, Number(argv[++i]) || 1000);
    else if (argv[i] === '--json') out.json = argv[++i] || '';
    else if (argv[i] === '--keep') out.keep = argv[++i] || '';
  }
  return out;
}

const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function write(dddsynth, file, kind, description) {
  const r = spawnSync(dddsynth, [kind], { input: JSON.stringify(description), maxBuffer: 64 << 20 });
  if (r.status !== 0) throw new Error('dddsynth ' + kind + ' refused ' + file + ': ' + r.stderr);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, r.stdout);
}

/** The month's folder: cards under drivers/, units under vehicles/. */
function makeFolder(dddsynth, dir, count) {
  const base = '2025-01-06';
  const cards = Math.floor(count / 2);
  const drivers = Math.max(1, Math.floor(count / 10));
  const vehicles = Math.max(1, Math.floor(count / 20));
  for (let i = 0; i < cards; i++) {
    const d = i % drivers;
    const k = Math.floor(i / drivers);
    write(dddsynth, path.join(dir, 'drivers', 'd' + d, 'card_' + k + '.ddd'), 'card', cardDescription(base, driver(d), k * 28, k * 28 + 27));
  }
  for (let i = 0; i < count - cards; i++) {
    const v = i % vehicles;
    const k = Math.floor(i / vehicles);
    write(dddsynth, path.join(dir, 'vehicles', 'v' + v, 'unit_' + k + '.ddd'), 'vu',
      unitDescription(base, vehicle(v), driver(v % drivers), k * 28, k * 28 + 27));
  }
  return { drivers, vehicles };
}

function runCli(exe, dir, jobs) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(exe, ['analyze', '--merge', '--format', 'json', '-j', String(jobs), dir], { maxBuffer: 256 << 20, encoding: 'utf8' });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  if (r.status !== 0 && r.status !== 1) throw new Error('analyze exited ' + r.status + ': ' + r.stderr.slice(0, 500));
  return { ms, rows: JSON.parse(r.stdout).files.length };
}

/** Resident memory of a process, in MB (0 when it has ended). */
function rssMB(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync('/proc/' + pid + '/status', 'utf8'));
    return m ? Number(m[1]) / 1024 : 0;
  } catch (e) {
    return 0;
  }
}

function hostPeakMB(pid) {
  const m = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync('/proc/' + pid + '/status', 'utf8'));
  return m ? Number(m[1]) / 1024 : NaN;
}

async function runPage(bins, dir, lang, home) {
  const errors = [];
  const { browser, page } = await launchPage(errors, errors);
  const host = await startHost(bins.kestrelview, home);
  try {
    await page.goto(host.url);
    if (lang !== 'bg') {
      await page.selectOption('#langSel', lang);
      await page.waitForFunction(() => window.I18N && window.I18N.lang !== 'bg');
    }
    const slots = await page.evaluate(() => fetch('api/brief').then((r) => r.json()).then((b) => b.slots));
    await page.evaluate(() => {
      document.getElementById('folderInput').addEventListener('change', () => { window.__kvPicked = performance.now(); }, { capture: true });
    });
    await page.setInputFiles('#folderInput', dir);
    const done = await page.waitForFunction(() => {
      const f = window.KV.state.fleet;
      if (!f || !f.rows || !document.querySelector('.fl-table tbody')) return null;
      return new Promise((r) => requestAnimationFrame(() => setTimeout(() => r({
        ms: performance.now() - window.__kvPicked, rows: f.rows.length, bad: f.bad.length,
      }), 0)));
    }, null, { timeout: 30 * 60000, polling: 50 });
    const got = await done.jsonValue();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics').catch(async () => {
      await cdp.send('Performance.enable');
      return cdp.send('Performance.getMetrics');
    })).metrics.map((m) => [m.name, m.value]));
    await cdp.send('Performance.enable');
    const m2 = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const heap = (m2.JSHeapUsedSize || metrics.JSHeapUsedSize || NaN) / (1 << 20);
    // The renderers of this browser only (other browsers may run on the machine).
    const procs = (await (await browser.newBrowserCDPSession()).send('SystemInfo.getProcessInfo')).processInfo;
    // The page's renderer is the largest one at the end (the others hold blank pages).
    const renderer = Math.max(...procs.filter((p) => p.type === 'renderer').map((p) => rssMB(p.id)));
    if (process.env.KV_BENCH_VERBOSE) console.log(procs.map((p) => p.type + ' ' + p.id + ' ' + rssMB(p.id).toFixed(0) + ' MB').join(', '));
    return { ...got, slots, heapMB: heap, rendererMB: renderer, hostPeakMB: hostPeakMB(host.proc.pid), errors: errors.map(String) };
  } finally {
    await tearDown({ browser, host });
  }
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const bins = binaries();
  if (bins.skip) throw new Error(bins.skip);
  const work = scratch();
  const dir = args.keep || path.join(work, 'month');
  if (!fs.existsSync(path.join(dir, 'drivers'))) {
    const t0 = Date.now();
    const made = makeFolder(bins.dddsynth, dir, args.files);
    console.log(args.files + ' downloads (' + made.drivers + ' drivers, ' + made.vehicles + ' vehicles) written in ' +
      ((Date.now() - t0) / 1000).toFixed(1) + ' s to ' + dir);
  }
  const cores = Number(execFileSync('nproc', { encoding: 'utf8' }).trim());
  const results = {};
  for (const lang of ['bg', 'en']) {
    const page = [];
    const cli = [];
    for (let r = 0; r < args.runs; r++) {
      // In turns, so that both see the same load of the machine.
      const p = await runPage(bins, dir, lang, work);
      page.push(p);
      cli.push(runCli(bins.kestrelview, dir, p.slots));
    }
    const last = page[page.length - 1];
    results[lang] = {
      rows: last.rows, bad: last.bad, cliRows: cli[0].rows, jobs: last.slots,
      pageMs: median(page.map((p) => p.ms)), cliMs: median(cli.map((c) => c.ms)),
      heapMB: Math.max(...page.map((p) => p.heapMB)), rendererMB: Math.max(...page.map((p) => p.rendererMB)),
      hostPeakMB: Math.max(...page.map((p) => p.hostPeakMB)), errors: page.flatMap((p) => p.errors),
    };
    const x = results[lang];
    console.log('[' + lang + '] ' + x.rows + ' rows (command line ' + x.cliRows + '), ' + x.bad + ' bad, ' + x.jobs + ' at once (' +
      cores + ' cores): page ' + (x.pageMs / 1000).toFixed(2) + ' s, analyze --merge ' + (x.cliMs / 1000).toFixed(2) + ' s, ratio ' +
      (x.pageMs / x.cliMs).toFixed(2) + ' (aim ≤ ' + AIM.ratio + '); page heap ' + x.heapMB.toFixed(1) + ' MB, renderer ' +
      x.rendererMB.toFixed(0) + ' MB (aim < ' + AIM.memoryMB + '); host peak ' + x.hostPeakMB.toFixed(0) + ' MB' +
      (x.errors.length ? '; page errors: ' + x.errors.join('; ') : ''));
  }
  if (args.json) fs.writeFileSync(args.json, JSON.stringify({ files: args.files, runs: args.runs, cores, results }, null, 2));
  fs.rmSync(work, { recursive: true, force: true });
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
