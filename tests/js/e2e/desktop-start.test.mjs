// The desktop start as a user meets it on a machine without WebKitGTK (the
// program's own window module missing): `kestrelview` without flags finds
// Debian's chromium on PATH and opens the page in an app window. A wrapper
// named chromium, first on PATH, runs the real browser headless with a
// debugging port, so the test can see what the window shows.
//
//   KV_BIN_DIR=<build>/bin node --test tests/js/e2e/
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { binaries, chromiumPath, scratch, launchPage, tearDown, sleep, waitFor, ARTIFACTS, CHROMIUM_ARGS, PAGE_TITLE } from './harness.mjs';

const bins = binaries();
const browserExe = chromiumPath();
const skip = bins.skip || (browserExe ? false : 'Debian chromium is not installed (apt-get install chromium)');


/** A folder with a program named chromium in it, running the given shell script. */
function fakeChromium(dir, script) {
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'chromium'), '#!/bin/sh\n' + script + '\n', { mode: 0o755 });
  return bin;
}

/** Starts kestrelview without flags, as a user does, with the given folder first on PATH and no window module. */
function startDesktop(dir, bin) {
  const data = path.join(dir, 'cache', 'Kestrelview');
  const env = {
    ...process.env, PATH: bin + path.delimiter + process.env.PATH, HOME: dir, XDG_CACHE_HOME: path.join(dir, 'cache'),
    DISPLAY: process.env.DISPLAY || ':99', KESTRELVIEW_WINDOW_MODULE: path.join(dir, 'no-such-module.so'),
  };
  const proc = spawn(bins.kestrelview, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const run = { proc, data, out: '', err: '', exit: null };
  proc.stdout.on('data', (d) => { run.out += d; });
  proc.stderr.on('data', (d) => { run.err += d; });
  run.exited = new Promise((resolve) => proc.once('exit', (code, signal) => {
    run.exit = { code, signal, at: Date.now() };
    resolve(run.exit);
  }));
  run.log = () => { try { return fs.readFileSync(path.join(data, 'kestrelview.log'), 'utf8'); } catch { return ''; } };
  run.stop = async () => {
    if (run.exit) return;
    proc.kill('SIGTERM');
    const t = setTimeout(() => proc.kill('SIGKILL'), 3000);
    await run.exited;
    clearTimeout(t);
  };
  return run;
}

/** Processes whose command line holds text, as pid → command line. */
function processesWith(text) {
  const found = new Map();
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    let cmd;
    try { cmd = fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8'); } catch { continue; }
    if (cmd.includes(text)) found.set(Number(pid), cmd.split('\0').join(' '));
  }
  return found;
}

describe('desktop start', { skip }, () => {
  test('the window shows the page, the token on no command line, and the program ends after the page closes', async () => {
    const dir = scratch();
    const bin = fakeChromium(dir, 'exec \'' + browserExe + '\' --headless=new --remote-debugging-port=0 ' +
      CHROMIUM_ARGS.filter((a) => a !== '--headless').join(' ') + ' "$@"');
    const run = startDesktop(dir, bin);
    const profile = path.join(run.data, 'webview-edge');
    let browser;
    try {
      const port = await waitFor(() => {
        if (run.exit) throw new Error('kestrelview ended early: ' + JSON.stringify(run.exit) + ' ' + run.err + run.log());
        try { return fs.readFileSync(path.join(profile, 'DevToolsActivePort'), 'utf8').split('\n')[0]; } catch { return ''; }
      }, 60000, 'the browser\'s debugging port');
      browser = await chromium.connectOverCDP('http://127.0.0.1:' + port);
      const context = browser.contexts()[0];
      const page = await waitFor(() => context.pages()[0], 30000, 'the app window');
      // The start page forwards to the address with the token, which forwards to "/".
      await page.waitForURL((u) => u.protocol === 'http:' && u.pathname === '/' && u.search === '', { timeout: 30000 });
      await page.waitForLoadState('load');
      const body = await page.locator('body').innerText();
      assert.equal(await page.title(), PAGE_TITLE, 'the window shows: ' + body.slice(0, 200));
      assert.notEqual(body.trim(), 'forbidden');
      fs.mkdirSync(ARTIFACTS, { recursive: true });
      await page.screenshot({ path: path.join(ARTIFACTS, 'desktop-start.png') });

      const cookie = (await context.cookies()).find((c) => c.name === 'kv');
      assert.ok(cookie, 'the access cookie is set');
      assert.equal(cookie.sameSite, 'Strict');
      assert.equal(cookie.httpOnly, true);
      assert.match(cookie.value, /^[0-9a-f]{32}$/);
      // The browser was started on the start page in the data folder, and
      // no process shows the token on its command line.
      const started = [...processesWith('--user-data-dir=' + profile).values()];
      assert.ok(started.some((c) => c.includes('--app=file://' + path.join(run.data, 'open.html'))), started.join('\n'));
      assert.deepEqual([...processesWith(cookie.value).values()], []);
      await waitFor(() => !fs.existsSync(path.join(run.data, 'open.html')), 10000, 'the start page to be removed');
      assert.equal(run.out, '', 'nothing to open by hand');

      // Timed from before the close: the page cannot leave earlier than that.
      const closedAt = Date.now();
      await page.close();
      const exit = await Promise.race([run.exited, new Promise((r) => setTimeout(r, 25000, null).unref())]);
      assert.ok(exit, 'kestrelview still runs 25 s after the page closed');
      const after = (exit.at - closedAt) / 1000;
      assert.ok(after >= 10 && after < 15, 'ended ' + after + ' s after the page closed');
      assert.equal(exit.code, 0);
      assert.match(run.log(), /Kestrelview closed\n/);
    } finally {
      if (browser?.isConnected()) {
        await (await browser.newBrowserCDPSession()).send('Browser.close').catch(() => {});
      }
      for (const pid of processesWith('--user-data-dir=' + profile).keys()) {
        try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
      }
      await run.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('a browser that ends at once leaves the address on standard output, and it opens by hand', async () => {
    const dir = scratch();
    const run = startDesktop(dir, fakeChromium(dir, 'exit 1'));
    let browser;
    try {
      const line = await waitFor(() => {
        if (run.exit) throw new Error('kestrelview ended: ' + JSON.stringify(run.exit) + ' ' + run.err + run.log());
        const nl = run.out.indexOf('\n');
        return nl >= 0 && run.out.slice(0, nl);
      }, 30000, 'the address on standard output');
      assert.match(line, /^http:\/\/127\.0\.0\.1:\d+\/\?t=[0-9a-f]{32}$/);
      assert.match(run.log(), /window: the browser ended before the page connected \(exit status 1\); the address is on standard output\n/);

      const pageErrors = [];
      const opened = await launchPage(pageErrors, []);
      browser = opened.browser;
      const page = opened.page;
      await page.goto(line);
      assert.equal(new URL(page.url()).search, '', 'the token left the address bar');
      assert.equal(await page.title(), PAGE_TITLE);
      assert.deepEqual(pageErrors, []);
    } finally {
      await tearDown({ browser });
      await run.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
