// Draws static/logo.svg at the icon sizes of the Windows program in Debian's
// chromium and writes host/resources/kestrelview.ico: 256 px as PNG, 64, 48,
// 32 and 16 px as 32-bit bitmaps with alpha. Run again after the logo changes:
//   node scripts/make-icon.mjs
import { chromium } from 'playwright-core';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const svg = readFileSync(join(root, 'static/logo.svg'), 'utf8');
const sizes = [256, 64, 48, 32, 16];

const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
const page = await browser.newPage();
const images = await page.evaluate(async ({ svg, sizes }) => {
  const img = new Image();
  img.src = 'data:image/svg+xml;base64,' + btoa(unescape(encodeURIComponent(svg)));
  await img.decode();
  return sizes.map((n) => {
    const c = document.createElement('canvas');
    c.width = c.height = n;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0, n, n);
    return { n, rgba: Array.from(g.getImageData(0, 0, n, n).data), png: c.toDataURL('image/png').split(',')[1] };
  });
}, { svg, sizes });
await browser.close();

// A bitmap entry: header, bottom-up BGRA rows, then the 1-bit mask (all
// shown; the alpha channel decides).
function bitmap({ n, rgba }) {
  const maskRow = Math.ceil(n / 32) * 4;
  const buf = Buffer.alloc(40 + n * n * 4 + maskRow * n);
  buf.writeUInt32LE(40, 0);
  buf.writeInt32LE(n, 4);
  buf.writeInt32LE(n * 2, 8);
  buf.writeUInt16LE(1, 12);
  buf.writeUInt16LE(32, 14);
  buf.writeUInt32LE(n * n * 4 + maskRow * n, 20);
  let o = 40;
  for (let y = n - 1; y >= 0; y--) {
    for (let x = 0; x < n; x++) {
      const i = (y * n + x) * 4;
      buf[o++] = rgba[i + 2];
      buf[o++] = rgba[i + 1];
      buf[o++] = rgba[i];
      buf[o++] = rgba[i + 3];
    }
  }
  return buf;
}

const entries = images.map((im) => (im.n === 256 ? Buffer.from(im.png, 'base64') : bitmap(im)));
const head = Buffer.alloc(6 + 16 * entries.length);
head.writeUInt16LE(0, 0);
head.writeUInt16LE(1, 2);
head.writeUInt16LE(entries.length, 4);
let offset = head.length;
images.forEach((im, k) => {
  const d = 6 + 16 * k;
  head[d] = im.n === 256 ? 0 : im.n;
  head[d + 1] = im.n === 256 ? 0 : im.n;
  head.writeUInt16LE(1, d + 4);
  head.writeUInt16LE(32, d + 6);
  head.writeUInt32LE(entries[k].length, d + 8);
  head.writeUInt32LE(offset, d + 12);
  offset += entries[k].length;
});
const out = join(root, 'host/resources/kestrelview.ico');
writeFileSync(out, Buffer.concat([head, ...entries]));
console.log(`${out}: ${sizes.join(', ')} px`);
