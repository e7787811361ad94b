// Shared pieces of the browser tests: the built programs, the host process,
// synthetic downloads and Debian's chromium.
import assert from 'node:assert/strict';
import { before, after } from 'node:test';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const ARTIFACTS = path.join(REPO, 'artifacts');
/** The page's own title, as index.html gives it. */
export const PAGE_TITLE = /<title>([^<]*)<\/title>/.exec(fs.readFileSync(path.join(REPO, 'static/index.html'), 'utf8'))[1];
export const SAMPLES_DIR = process.env.KV_SAMPLES_DIR || path.resolve(REPO, '../shared/samples');

/** The real downloads in SAMPLES_DIR (card/ then vu/, by name); empty when they are not there. */
export function sampleFiles() {
  return ['card', 'vu'].flatMap((kind) => {
    const dir = path.join(SAMPLES_DIR, kind);
    return fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => /\.ddd$/i.test(f)).sort().map((f) => path.join(dir, f)) : [];
  });
}

export const CHROMIUM_ARGS = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

/** The folder of the built programs, and why the browser tests cannot run when something is missing. */
export function binaries() {
  const dir = process.env.KV_BIN_DIR || '';
  if (!dir) return { skip: 'KV_BIN_DIR is not set (it must name the build\'s bin folder with kestrelview, dddparser and dddsynth)' };
  const exe = (name) => path.join(dir, process.platform === 'win32' ? name + '.exe' : name);
  const need = ['kestrelview', 'dddparser', 'dddsynth'];
  const missing = need.filter((n) => !fs.existsSync(exe(n)));
  if (missing.length) return { skip: 'not built yet in ' + dir + ': ' + missing.join(', ') };
  return { kestrelview: exe('kestrelview'), dddparser: exe('dddparser'), dddsynth: exe('dddsynth') };
}

/** Debian's chromium (never a downloaded browser): CHROMIUM_PATH, /usr/bin/chromium or chromium on PATH. */
export function chromiumPath() {
  const candidates = [process.env.CHROMIUM_PATH, '/usr/bin/chromium', '/usr/bin/chromium-browser'].filter(Boolean);
  for (const dir of (process.env.PATH || '').split(path.delimiter)) candidates.push(path.join(dir, 'chromium'));
  return candidates.find((p) => fs.existsSync(p)) || null;
}

/** Runs dddsynth; returns the file bytes, or null with the reason when the writer refuses. */
export function synth(dddsynth, args, input) {
  const r = spawnSync(dddsynth, args, { input: input === undefined ? '' : input, maxBuffer: 64 << 20 });
  if (r.status !== 0) return { bytes: null, reason: 'dddsynth ' + args.join(' ') + ' exited ' + r.status + ': ' + String(r.stderr).trim() };
  return { bytes: r.stdout, reason: '' };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls until ready() gives a truthy value; fails with what after limitMs. */
export async function waitFor(ready, limitMs, what) {
  const until = Date.now() + limitMs;
  for (;;) {
    const v = await ready();
    if (v) return v;
    if (Date.now() > until) throw new Error('gave up waiting for ' + what);
    await sleep(100);
  }
}

/** Writes what dddsynth makes of args (and input) into dir as name: its path, or null with the reason when the writer refuses. */
export function synthTo(dddsynth, dir, name, args, input) {
  const made = synth(dddsynth, args, input);
  if (!made.bytes) return { file: null, reason: made.reason };
  const file = path.join(dir, name);
  fs.writeFileSync(file, made.bytes);
  return { file, reason: '' };
}

/** The same for a file the tests cannot do without: the set-up fails when the writer refuses. */
export function synthFile(dddsynth, dir, name, args, input) {
  const made = synthTo(dddsynth, dir, name, args, input);
  assert.ok(made.file, made.reason);
  return made.file;
}

/** A scratch folder that is removed at the end. */
export function scratch() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'kv-e2e-'));
}

/** Starts `kestrelview -no-window` on a free loopback port; resolves with its address and a stop function. */
export function startHost(exe, home) {
  return new Promise((resolve, reject) => {
    const env = { ...process.env, HOME: home, XDG_CACHE_HOME: path.join(home, 'cache'), LOCALAPPDATA: path.join(home, 'cache') };
    const proc = spawn(exe, ['-no-window', '-addr', '127.0.0.1:0'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    const timer = setTimeout(() => {
      proc.kill('SIGKILL');
      reject(new Error('kestrelview printed no address within 20 s; stderr: ' + err));
    }, 20000);
    proc.stderr.on('data', (d) => { err += d; });
    proc.stdout.on('data', (d) => {
      out += d;
      const nl = out.indexOf('\n');
      if (nl < 0) return;
      clearTimeout(timer);
      const url = out.slice(0, nl).trim();
      const stop = () => new Promise((done) => {
        if (proc.exitCode !== null || proc.signalCode !== null) return done();
        proc.once('exit', () => done());
        proc.kill('SIGTERM');
        setTimeout(() => proc.kill('SIGKILL'), 3000).unref();
      });
      resolve({ url, stop, proc });
    });
    proc.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error('kestrelview exited with ' + code + ' before printing its address; stderr: ' + err));
    });
    proc.once('error', reject);
  });
}

/**
 * Launches Debian's chromium with one 1366×768 page; the page's script errors go into pageErrors and
 * the reports it sends to /api/client-error into clientErrors.
 */
export async function launchPage(pageErrors, clientErrors) {
  const exe = chromiumPath();
  assert.ok(exe, 'Debian chromium is not installed (apt-get install chromium); the browser tests never download one');
  const browser = await chromium.launch({ executablePath: exe, args: CHROMIUM_ARGS });
  const page = await (await browser.newContext({ viewport: { width: 1366, height: 768 } })).newPage();
  page.on('pageerror', (e) => pageErrors.push(e));
  page.on('request', (r) => { if (r.url().includes('/api/client-error')) clientErrors.push(r.postData()); });
  return { browser, page };
}

/** Closes the browser, stops the host and removes the scratch folder, whichever of them were made. */
export async function tearDown({ browser, host, dir }) {
  if (browser) await browser.close();
  if (host) await host.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
}

/**
 * The browser set-up of the describe block it is called in. Before the block's tests: a scratch folder,
 * filled by prepare(dir); chromium with one page, handed to preparePage(page) (for init scripts and
 * listeners); the host serving the folder; and the page at the host's address, unless goto is false.
 * After them: all of it closed and removed. The returned session's dir, host, browser and page are set once the set-up ran; its
 * pageErrors and clientErrors collect the page's script errors and its reports to the host.
 */
export function browserSession(bins, { prepare, preparePage, goto = true } = {}) {
  const s = { dir: null, host: null, browser: null, page: null, pageErrors: [], clientErrors: [] };
  before(async () => {
    s.dir = scratch();
    if (prepare) await prepare(s.dir);
    ({ browser: s.browser, page: s.page } = await launchPage(s.pageErrors, s.clientErrors));
    if (preparePage) await preparePage(s.page);
    s.host = await startHost(bins.kestrelview, s.dir);
    if (goto) await s.page.goto(s.host.url);
  });
  after(() => tearDown(s));
  return s;
}

/** Fails when the session's page raised a script error or reported one to the host. */
export function assertNoScriptErrors(session) {
  assert.deepEqual(session.pageErrors.map(String), []);
  assert.deepEqual(session.clientErrors, []);
}

/** Opens files through the file input and waits until a tab has appeared for each of them. */
export async function openFiles(page, files, timeout = 90000) {
  const before = await page.locator('.ftab[data-file]').count();
  await page.setInputFiles('#fileInput', files);
  await page.locator('.ftab[data-file]').nth(before + files.length - 1).waitFor({ timeout });
}

/** Opens one file through the file input; true once its tab is there, false when the page shows an error instead. */
export async function tryOpen(page, file, timeout = 90000) {
  const before = await page.locator('.ftab[data-file]').count();
  await page.setInputFiles('#fileInput', [file]);
  await page.waitForFunction((n) => document.querySelectorAll('.ftab[data-file]').length > n || document.querySelector('#status.err'),
    before, { timeout });
  return !(await page.locator('#status.err').count());
}

/** Scrolls the days tab down until every day row is drawn (rows are drawn as the end of the list comes into view). */
export async function drawAllDays(page, timeout = 30000) {
  for (;;) {
    const before = await page.locator('.day').count();
    if (!(await page.locator('.dmore').count())) return before;
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await page.waitForFunction((n) => document.querySelectorAll('.day').length > n || !document.querySelector('.dmore'), before, { timeout });
  }
}
