// The program's own window on Linux (GTK with WebKitGTK) as a user meets it,
// on a display of its own (Debian's Xvfb): the page in the window, the native
// menu bar the desktop script describes and its commands, links to other
// sites in the user's browser (a stand-in named as the desktop's default for
// web addresses), printing, and the end of the program when the window closes.
//
// The test drives the window through the program's test setting
// KESTRELVIEW_TEST_WINDOW_FD: one JSON command a line on a descriptor it
// hands over, answered by what GTK and the web view hold.
//
//   KV_BIN_DIR=<build>/bin node --test tests/js/e2e/native-window.test.mjs
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { ARTIFACTS, PAGE_TITLE, binaries, scratch, synth, sleep, waitFor } from './harness.mjs';

const bins = binaries();
const MODULE = bins.skip ? '' : path.join(path.dirname(bins.kestrelview), 'kestrelview-gtk.so');
const which = (name) => spawnSync('sh', ['-c', 'command -v ' + name], { encoding: 'utf8' }).stdout.trim();
const skip = bins.skip ||
  (!which('xdotool') && 'xdotool is not installed (apt-get install xdotool)') ||
  (!fs.existsSync(MODULE) && 'built without the native window (libwebkit2gtk-4.1-dev missing at configure time)') ||
  (!which('Xvfb') && 'Xvfb is not installed (apt-get install xvfb)') || false;

const MM = 72 / 25.4;

/** An X display of our own; resolves with {display, stop}. */
function startXvfb() {
  return new Promise((resolve, reject) => {
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let got = '';
    let err = '';
    proc.stderr.on('data', (d) => { err += d; });
    proc.stdio[3].on('data', (d) => {
      got += d;
      if (got.includes('\n')) resolve({ display: ':' + got.trim(), stop: () => proc.kill('SIGTERM') });
    });
    proc.once('exit', (code) => reject(new Error('Xvfb ended (' + code + '): ' + err)));
  });
}

/**
 * A stand-in for the user's browser, registered as the desktop's default for
 * http and https addresses: it writes each address it is given to a file.
 */
function standInBrowser(dir) {
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin, { recursive: true });
  const opened = path.join(dir, 'opened');
  const exe = path.join(bin, 'test-browser');
  fs.writeFileSync(exe, '#!/bin/sh\nprintf \'%s\\n\' "$1" >> \'' + opened + '\'\n', { mode: 0o755 });
  const apps = path.join(dir, 'share', 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(path.join(apps, 'kv-test-browser.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Test browser', 'Exec=' + exe + ' %u',
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;', '',
  ].join('\n'));
  const config = path.join(dir, 'config');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'mimeapps.list'), [
    '[Default Applications]', 'x-scheme-handler/http=kv-test-browser.desktop', 'x-scheme-handler/https=kv-test-browser.desktop', '',
  ].join('\n'));
  return {
    env: { XDG_DATA_HOME: path.join(dir, 'share'), XDG_CONFIG_HOME: config },
    opened: () => { try { return fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean); } catch { return []; } },
  };
}

/** Starts kestrelview without flags on the display; resolves once it answers on the test descriptor. */
function startWindow(dir, display, extraEnv) {
  const data = path.join(dir, 'cache', 'Kestrelview');
  const env = {
    ...process.env, ...extraEnv, HOME: dir, XDG_CACHE_HOME: path.join(dir, 'cache'), DISPLAY: display,
    KESTRELVIEW_TEST_WINDOW_FD: '3', LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8',
    // The page's processes outlive the program for a moment: nothing of theirs in the scratch folder then.
    MESA_SHADER_CACHE_DISABLE: 'true',
  };
  delete env.WAYLAND_DISPLAY;
  delete env.KESTRELVIEW_WINDOW_MODULE;
  delete env.KESTRELVIEW_DECODER;
  const proc = spawn(bins.kestrelview, [], { env, stdio: ['ignore', 'pipe', 'pipe', 'pipe'] });
  const run = { proc, data, out: '', err: '', exit: null };
  proc.stdout.on('data', (d) => { run.out += d; });
  proc.stderr.on('data', (d) => { run.err += d; });
  run.exited = new Promise((resolve) => proc.once('exit', (code, signal) => {
    run.exit = { code, signal, at: Date.now() };
    resolve(run.exit);
  }));
  run.log = () => { try { return fs.readFileSync(path.join(data, 'kestrelview.log'), 'utf8'); } catch { return ''; } };

  // One command at a time, one answer a line.
  let buf = '';
  const waiting = [];
  proc.stdio[3].on('data', (d) => {
    buf += d;
    for (let nl = buf.indexOf('\n'); nl >= 0; nl = buf.indexOf('\n')) {
      const line = buf.slice(0, nl);
      buf = buf.slice(nl + 1);
      const w = waiting.shift();
      if (w) w(JSON.parse(line));
    }
  });
  let chain = Promise.resolve();
  run.send = (cmd) => {
    const p = chain.then(() => new Promise((resolve, reject) => {
      if (run.exit) return reject(new Error('kestrelview has ended: ' + JSON.stringify(run.exit) + '\n' + run.err));
      const t = setTimeout(() => reject(new Error('no answer to ' + JSON.stringify(cmd))), 20000);
      waiting.push((v) => { clearTimeout(t); resolve(v); });
      proc.stdio[3].write(JSON.stringify(cmd) + '\n');
    }));
    chain = p.catch(() => {});
    return p;
  };
  run.eval = async (js) => {
    const r = await run.send({ cmd: 'eval', js });
    assert.ok(r.ok, 'script failed: ' + r.error + '\n' + js);
    return r.value;
  };
  run.state = () => run.send({ cmd: 'state' });
  run.menu = async () => (await run.send({ cmd: 'menu' })).menu;
  run.stop = async () => {
    if (run.exit) return;
    proc.kill('SIGTERM');
    const t = setTimeout(() => proc.kill('SIGKILL'), 3000);
    await run.exited;
    clearTimeout(t);
  };
  return run;
}

/** The menu entry at the labels given, from the bar down. */
function entry(menu, labels) {
  let items = menu;
  let found;
  for (const l of labels) {
    found = (items || []).find((i) => i.label === l);
    if (!found) return undefined;
    items = found.items;
  }
  return found;
}

/** What GTK must show for a description of the desktop script: the labels, access keys, shortcuts and states. */
function expectedMenu(desc) {
  return desc.map((it) => {
    if (it.sep) return { sep: true };
    const [text, key] = String(it.label).split('\t');
    const out = {
      label: text.replace(/&(.)/g, '$1'),
      mnemonic: text.replace(/_/g, '__').replace(/&(.)/g, (m, c) => (c === '&' ? '&' : '_' + c)),
      sensitive: !it.disabled,
    };
    if (it.checked) out.checked = true;
    if (key && !(it.items && it.items.length)) out.accel = key;
    if (it.items && it.items.length) out.items = expectedMenu(it.items);
    return out;
  });
}

/** The processes whose command line matches re. */
function commandLinesMatching(re) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    let cmd;
    try { cmd = fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8'); } catch { continue; }
    if (re.test(cmd)) found.push(cmd.split('\0').join(' '));
  }
  return found;
}

/** The files under dir whose bytes match re. The web view's helper processes may still remove their
 *  shared-memory files for a moment after the program ends: a file gone by the time it is read held nothing. */
function filesMatching(dir, re, found = []) {
  let entries;
  try {
    entries = fs.readdirSync(dir, { withFileTypes: true });
  } catch (err) {
    if (err.code === 'ENOENT') return found;
    throw err;
  }
  for (const e of entries) {
    const file = path.join(dir, e.name);
    if (e.isDirectory()) {
      filesMatching(file, re, found);
      continue;
    }
    if (!e.isFile()) continue;
    let bytes;
    try {
      bytes = fs.readFileSync(file);
    } catch (err) {
      if (err.code === 'ENOENT') continue;
      throw err;
    }
    if (re.test(bytes.toString('latin1'))) found.push(file);
  }
  return found;
}

/** Opens a download in the page as the file chooser would. */
async function openInPage(run, name, bytes) {
  await run.eval(`(() => {
    const bin = atob(${JSON.stringify(Buffer.from(bytes).toString('base64'))});
    const data = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) data[i] = bin.charCodeAt(i);
    const dt = new DataTransfer();
    dt.items.add(new File([data], ${JSON.stringify(name)}));
    const input = document.getElementById('fileInput');
    input.files = dt.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  })()`);
}

function pdfInfo(file) {
  const info = spawnSync('pdfinfo', [file], { encoding: 'utf8' }).stdout;
  const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
  return { pages: Number((/Pages:\s+(\d+)/.exec(info) || [])[1]), width: size ? Number(size[1]) : 0, height: size ? Number(size[2]) : 0 };
}

/**
 * A screenshot of the whole display, once it has stayed the same for 2 s (at most 20 s): the web view
 * paints in its own process, on Xvfb in software, and can be a few frames behind the page.
 */
async function screenshot(display, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, name);
  const opts = { env: { ...process.env, DISPLAY: display }, maxBuffer: 64 << 20 };
  const grab = () => {
    const r = spawnSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'], opts);
    assert.equal(r.status, 0, 'import: ' + r.stderr);
    return r.stdout;
  };
  let last = grab();
  let same = 0;
  for (const until = Date.now() + 20000; same < 2 && Date.now() < until;) {
    await sleep(1000);
    const now = grab();
    same = now.equals(last) ? same + 1 : 0;
    last = now;
  }
  const r = spawnSync('import', ['-window', 'root', file], opts);
  assert.equal(r.status, 0, 'import: ' + r.stderr);
  return file;
}

describe('the native window', { skip }, () => {
  let x;
  let dir;
  let browser;
  let run;
  // The desktop script describes the menu bar; a page without it has none.
  let noMenu = false;
  const needsMenu = (t) => {
    if (noMenu) t.skip('the desktop script describes no menu (window.kvDesktop.menuSpec is missing)');
    return noMenu;
  };

  before(async () => {
    x = await startXvfb();
    dir = scratch();
    browser = standInBrowser(dir);
    run = startWindow(dir, x.display, browser.env);
    await waitFor(async () => (await run.state()).loaded, 60000, 'the page to load in the window');
    noMenu = !(await run.eval('!!(window.kvDesktop && window.kvDesktop.menuSpec)'));
  });

  after(async () => {
    await run?.stop();
    x?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  });

  test('the window shows the page, and the token is on no command line', async () => {
    const st = await run.state();
    assert.equal(st.window_title, 'Kestrelview');
    assert.equal(st.page_title, PAGE_TITLE);
    // The first request carried the token; its answer moved the view on to "/".
    assert.equal(st.origin, st.page_origin);
    assert.equal(st.path, '/');
    assert.equal(st.has_query, false);
    assert.equal(await run.eval('document.body.innerText.trim() === "forbidden"'), false);
    assert.deepEqual(commandLinesMatching(/[?&]t=[0-9a-f]{32}/), []);
    assert.equal(run.out, '', 'nothing to open by hand');
    assert.match(run.log(), /\d\d:\d\d:\d\d WebKitGTK \d+\.\d+\.\d+\n/);
    // The window as X sees it: its title, size and icon.
    const xenv = { env: { ...process.env, DISPLAY: x.display }, encoding: 'utf8' };
    const ids = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Kestrelview$'], xenv).stdout.trim().split('\n');
    assert.equal(ids.length, 1, 'one window: ' + ids);
    assert.match(spawnSync('xdotool', ['getwindowgeometry', ids[0]], xenv).stdout, /Geometry: 1400x900\n/);
    // The first of the icons: its width and height, then pixels from its middle, some of them drawn.
    const icon = spawnSync('xprop', ['-id', ids[0], '-notype', '-f', '_NET_WM_ICON', '32c', ' $0 $1 $32898 $32930 $24706',
      '_NET_WM_ICON'], xenv).stdout;
    const [w, h, ...pixels] = icon.trim().split(/\s+/).slice(1).map(Number);
    assert.deepEqual([w, h], [256, 256], icon);
    assert.ok(pixels.some((p) => p !== 0), 'an empty icon: ' + icon);
    assert.doesNotMatch(run.log(), /using the browser/);
  });

  test('the native menu holds what the desktop script describes', async (t) => {
    if (needsMenu(t)) return;
    const desc = await waitFor(() => run.eval('window.kvDesktop && window.kvDesktop.menuSpec ? window.kvDesktop.menuSpec() : null'),
      10000, 'the desktop script\'s menu');
    const menu = await waitFor(async () => { const m = await run.menu(); return m.length && m; }, 10000, 'the menu bar');
    assert.deepEqual(menu, expectedMenu(desc));
    // What a user sees with no file open.
    assert.deepEqual(menu.map((m) => m.mnemonic), ['_Файл', '_Изглед', '_Инструменти', '_Помощ']);
    assert.deepEqual(entry(menu, ['Файл', 'Отвори файл…']), { label: 'Отвори файл…', mnemonic: 'Отвори файл…', sensitive: true, accel: 'Ctrl+O' });
    for (const l of ['Затвори файла', 'Печат…', 'Протокол за водача…', 'Експорт']) assert.equal(entry(menu, ['Файл', l]).sensitive, false, l);
    assert.equal(entry(menu, ['Файл', 'Изход']).accel, 'Alt+F4');
    assert.equal(entry(menu, ['Изглед']).items[0].label, 'Няма отворен файл');
    assert.equal(entry(menu, ['Изглед', 'Увеличи']).accel, 'Ctrl++');
    assert.equal(entry(menu, ['Изглед', 'Нормален размер (100%)']).checked, true);
  });

  test('the page\'s menu descriptions: a repeat changes nothing, a malformed one is logged and the bar stays', async () => {
    const before = (await run.state()).menu_builds;
    const bar = await run.menu();
    const desc = JSON.stringify([{ label: '&Проба', items: [{ id: 'a', label: 'Едно\tCtrl+1' }, { sep: true }, { id: 'b', label: 'Две_три', disabled: true }] }]);
    await run.eval(`window.kvSetMenu(${JSON.stringify(desc)}); window.kvSetMenu(${JSON.stringify(desc)}); true`);
    const mine = await waitFor(async () => { const m = await run.menu(); return m[0]?.label === 'Проба' && m; }, 5000, 'the new bar');
    assert.deepEqual(mine, [{ label: 'Проба', mnemonic: '_Проба', sensitive: true, items: [
      { label: 'Едно', mnemonic: 'Едно', sensitive: true, accel: 'Ctrl+1' }, { sep: true },
      { label: 'Две_три', mnemonic: 'Две__три', sensitive: false }] }]);
    assert.equal((await run.state()).menu_builds, before + 1, 'the same description twice builds the bar once');

    await run.eval('window.kvSetMenu("[{\\"label\\": "); window.kvSetMenu("{}"); true');
    await waitFor(() => (run.log().match(/ menu: /g) || []).length >= 2, 5000, 'the two malformed descriptions in the log');
    assert.deepEqual(await run.menu(), mine);
    // The page's own menu again, as the desktop script last sent it.
    if (noMenu) return;
    await run.eval('window.kvSetMenu(JSON.stringify(window.kvDesktop.menuSpec())); true');
    await waitFor(async () => JSON.stringify(await run.menu()) === JSON.stringify(bar), 5000, 'the page\'s menu back');
  });

  test('menu commands reach the page, and the menu follows the page', async (t) => {
    const card = synth(bins.dddsynth, ['demo-card']);
    assert.ok(card.bytes, card.reason);
    if (needsMenu(t)) {
      await openInPage(run, 'demo-card.ddd', card.bytes);  // for the printing and the exports
      await waitFor(() => run.eval('window.KV && window.KV.current >= 0'), 30000, 'the card to open');
      return;
    }
    const zoom = () => run.eval('localStorage.getItem("kvZoom")');
    let r = await run.send({ cmd: 'activate', path: ['Изглед', 'Увеличи'] });
    assert.ok(r.ok, r.error);
    await waitFor(async () => (await zoom()) === '1.1', 5000, 'zoom 1.1 in the page');
    await waitFor(async () => entry(await run.menu(), ['Изглед', 'Нормален размер (100%)']).checked === undefined, 5000,
      'the 100 % tick to go');
    r = await run.send({ cmd: 'activate', path: ['Изглед', 'Нормален размер (100%)'] });
    assert.ok(r.ok, r.error);
    await waitFor(async () => (await zoom()) === '1', 5000, 'zoom 1 in the page');
    await waitFor(async () => entry(await run.menu(), ['Изглед', 'Нормален размер (100%)']).checked === true, 5000,
      'the 100 % tick back');

    // The shortcuts shown in the menu are keys the page takes: GTK passes them to it.
    const xenv = { env: { ...process.env, DISPLAY: x.display }, encoding: 'utf8' };
    const id = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Kestrelview$'], xenv).stdout.trim();
    spawnSync('xdotool', ['windowfocus', '--sync', id], xenv);
    for (const [key, want] of [['ctrl+equal', '1.1'], ['ctrl+plus', '1.25'], ['ctrl+minus', '1.1'], ['ctrl+0', '1']]) {
      spawnSync('xdotool', ['key', key], xenv);
      await waitFor(async () => (await zoom()) === want, 5000, key + ' to set zoom ' + want);
    }

    // With a file open the view menu lists the report tabs; choosing one shows it and moves the tick.
    await openInPage(run, 'demo-card.ddd', card.bytes);
    const tabs = await waitFor(async () => {
      const v = entry(await run.menu(), ['Изглед']).items;
      return v[0].label !== 'Няма отворен файл' && v.filter((i) => 'checked' in i || (!i.sep && !i.items && i.sensitive));
    }, 30000, 'the report tabs in the view menu');
    assert.ok(tabs.length >= 3, JSON.stringify(tabs));
    assert.equal(entry(await run.menu(), ['Файл', 'Печат…']).sensitive, true);
    const target = tabs[2].label;
    r = await run.send({ cmd: 'activate', path: ['Изглед', target] });
    assert.ok(r.ok, r.error);
    await waitFor(async () => entry(await run.menu(), ['Изглед', target]).checked === true, 5000, 'the tick on ' + target);
    const active = await run.eval('(() => { const t = document.querySelector("#view .tabs [data-tab].active"); ' +
      'const c = t.cloneNode(true); c.querySelectorAll(".cnt").forEach((n) => n.remove()); return c.textContent.trim(); })()');
    assert.equal(active, target);
    assert.equal(entry(await run.menu(), ['Изглед', tabs[0].label]).checked, undefined, 'one tick only');

    // The screenshot: the window with its menu bar over the open report, and with the file menu open.
    await screenshot(x.display, 'native-window.png');
    r = await run.send({ cmd: 'open-menu', path: ['Файл'] });
    assert.ok(r.ok, r.error);
    await screenshot(x.display, 'native-window-menu.png');
    await run.send({ cmd: 'open-menu', path: [] });
  });

  test('printing starts on the paper of the printout: A4 for the report, 57 mm for the strip', async () => {
    const cases = [
      { format: 'a4', width: 210, height: 297 },
      { format: 'strip', width: 57 },
    ];
    for (const [i, c] of cases.entries()) {
      const file = path.join(dir, c.format + '.pdf');
      assert.ok((await run.send({ cmd: 'print-to', file })).ok);
      await run.eval(`(() => { document.getElementById('btnPrint').click();
        document.querySelector('input[name="ptFormat"][value="${c.format}"]').click();
        document.getElementById('ptPrint').click(); return true; })()`);
      const st = await waitFor(async () => { const s = await run.state(); return (s.prints > i || s.print_error) && s; }, 30000,
        'the ' + c.format + ' printout');
      assert.equal(st.print_error, '');
      const pdf = pdfInfo(file);
      fs.mkdirSync(ARTIFACTS, { recursive: true });
      spawnSync('pdftoppm', ['-png', '-r', '96', '-f', '1', '-l', '1', file, path.join(ARTIFACTS, 'native-print-' + c.format)]);
      assert.ok(pdf.pages >= 1, c.format + ': ' + JSON.stringify(pdf));
      assert.ok(Math.abs(pdf.width - c.width * MM) < 1.5, c.format + ' width ' + pdf.width / MM + ' mm');
      if (c.height) assert.ok(Math.abs(pdf.height - c.height * MM) < 1.5, c.format + ' height ' + pdf.height / MM + ' mm');
      else assert.ok(pdf.height > pdf.width, 'a strip is taller than wide: ' + JSON.stringify(pdf));
    }
  });

  test('the exports are saved as files', async () => {
    const saved = path.join(dir, 'saved');
    fs.mkdirSync(saved);
    assert.ok((await run.send({ cmd: 'save-to', dir: saved })).ok);
    const cases = [
      { button: 'btnCsv', ext: '.csv', check: (text) => assert.ok(text.split('\n').length > 10 && text.includes(';'), text.slice(0, 200)) },
      { button: 'btnJson', ext: '.json', check: (text) => assert.equal(typeof JSON.parse(text), 'object') },
    ];
    for (const [i, c] of cases.entries()) {
      await run.eval(`document.getElementById('${c.button}').click(); true`);
      const st = await waitFor(async () => { const s = await run.state(); return (s.downloads > i || s.download_error) && s; }, 20000,
        'the ' + c.ext + ' export');
      assert.equal(st.download_error, '');
      const files = fs.readdirSync(saved).filter((f) => f.endsWith(c.ext));
      assert.equal(files.length, 1, fs.readdirSync(saved).join(', '));
      c.check(fs.readFileSync(path.join(saved, files[0]), 'utf8'));
    }
  });

  test('links to other sites open in the user\'s browser and the page stays', async () => {
    const click = (href) => run.eval(`(() => { const a = document.createElement('a'); a.href = ${JSON.stringify(href)};
      a.textContent = 'x'; document.body.appendChild(a); a.click(); a.remove(); return location.pathname; })()`);
    const cases = [
      { href: 'https://example.org/kestrelview?x=1', opened: 'https://example.org/kestrelview?x=1' },
      { href: 'HTTP://Example.net/Path', opened: 'http://example.net/Path' },
    ];
    for (const c of cases) {
      const seen = browser.opened().length;
      assert.equal(await click(c.href), '/');
      const got = await waitFor(() => browser.opened().length > seen && browser.opened(), 10000, c.href + ' in the stand-in browser');
      assert.equal(got[seen], c.opened);
    }
    // The desktop script's way to the outside: a link with a new-window target.
    const seen = browser.opened().length;
    await run.eval(`(() => { const a = document.createElement('a'); a.href = 'https://example.com/source'; a.target = '_blank';
      a.rel = 'noopener'; document.body.appendChild(a); a.click(); a.remove(); return true; })()`);
    await waitFor(() => browser.opened().length > seen, 10000, 'the new-window link in the stand-in browser');
    assert.equal(browser.opened()[seen], 'https://example.com/source');
    // Not an address for a browser: nothing is opened.
    await run.eval('window.kvOpenExternal("file:///etc/passwd"); window.kvOpenExternal("javascript:alert(1)"); true');
    await sleep(500);
    assert.equal(browser.opened().length, seen + 1);
    const st = await run.state();
    assert.equal(st.origin, st.page_origin);
    assert.equal(st.path, '/');

    // A link to the page's own site navigates in the window.
    assert.equal(await click('/api/health'), '/');
    await waitFor(async () => (await run.state()).path === '/api/health', 10000, 'the window at /api/health');
    assert.equal(browser.opened().length, seen + 1);
    await run.eval('history.back(); true');
    await waitFor(async () => { const s = await run.state(); return s.path === '/' && s.loaded; }, 10000, 'the page back');
  });

  test('"Изход" in the menu closes the window and the program ends at once, with its shutdown', async (t) => {
    if (needsMenu(t)) return;
    await waitFor(async () => entry(await run.menu(), ['Файл', 'Изход']), 10000, 'the menu after the page came back');
    const chosenAt = Date.now();
    const r = await run.send({ cmd: 'activate', path: ['Файл', 'Изход'] });
    assert.ok(r.ok, r.error);
    const exit = await Promise.race([run.exited, sleep(20000).then(() => null)]);
    assert.ok(exit, 'kestrelview still runs 20 s after the window closed');
    assert.equal(exit.code, 0);
    // The browser's app mode waits 10 s for a page to come back; the window does not.
    assert.ok(exit.at - chosenAt < 8000, 'ended ' + (exit.at - chosenAt) + ' ms after the window closed');
    assert.match(run.log(), /window closed\n.*Kestrelview closed\n$/s);
  });
});

describe('the native window closed by other ways', { skip }, () => {
  const cases = [
    { how: 'by the window manager', close: (run) => run.send({ cmd: 'close' }) },
    { how: 'by the page (kvClose)', close: (run) => run.send({ cmd: 'eval', js: 'setTimeout(() => window.kvClose(), 50); true' }) },
  ];
  for (const c of cases) {
    test('closed ' + c.how + ', the window ends the program at once', async () => {
      const x = await startXvfb();
      const dir = scratch();
      const run = startWindow(dir, x.display, {});
      try {
        await waitFor(async () => (await run.state()).loaded, 60000, 'the page to load in the window');
        const closedAt = Date.now();
        assert.ok((await c.close(run)).ok);
        const exit = await Promise.race([run.exited, sleep(20000).then(() => null)]);
        assert.ok(exit, 'kestrelview still runs 20 s after the window closed');
        assert.equal(exit.code, 0);
        assert.ok(exit.at - closedAt < 8000, 'ended ' + (exit.at - closedAt) + ' ms after the window closed');
        assert.match(run.log(), /window closed\n.*Kestrelview closed\n$/s);
        // The address with the token was handed to the web view only: it is in no file the run left.
        assert.deepEqual(filesMatching(run.data, /[?&]t=[0-9a-f]{32}/), []);
      } finally {
        await run.stop();
        x.stop();
        fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      }
    });
  }
});

describe('a failure at start with a window asked for', { skip }, () => {
  test('shows its message in a dialog as well as on standard error, and the program ends once it is closed', async () => {
    const x = await startXvfb();
    const dir = scratch();
    const env = { ...process.env, HOME: dir, XDG_CACHE_HOME: path.join(dir, 'cache'), DISPLAY: x.display, LANG: 'C.UTF-8' };
    delete env.KESTRELVIEW_WINDOW_MODULE;
    const proc = spawn(bins.kestrelview, ['-addr', '256.0.0.1:1'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let err = '';
    proc.stderr.on('data', (d) => { err += d; });
    const exited = new Promise((resolve) => proc.once('exit', (code) => resolve(code)));
    const xdo = (...args) => spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: x.display }, encoding: 'utf8' });
    try {
      await waitFor(() => err.includes('Kestrelview: Неуспешно стартиране на локалния сървър: '), 20000, 'the message on standard error');
      const id = await waitFor(() => xdo('search', '--onlyvisible', '--name', '^Kestrelview$').stdout.trim().split('\n')[0], 20000, 'the dialog');
      await sleep(500);
      assert.equal(proc.exitCode, null, 'the program waits for the dialog to be closed');
      await screenshot(x.display, 'native-error-dialog.png');
      // A click on its button (the dialog's lower edge, in the middle).
      const geo = /Geometry: (\d+)x(\d+)/.exec(xdo('getwindowgeometry', id).stdout);
      assert.ok(geo, 'the dialog\'s size');
      xdo('mousemove', '--window', id, String(Math.round(Number(geo[1]) / 2)), String(Number(geo[2]) - 14), 'click', '1');
      const code = await Promise.race([exited, sleep(10000).then(() => 'still running')]);
      assert.equal(code, 1);
    } finally {
      if (proc.exitCode === null) proc.kill('SIGKILL');
      x.stop();
      fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    }
  });
});
