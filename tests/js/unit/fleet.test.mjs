import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { load } from './load.mjs';
import { File } from 'node:buffer'; // a global only from Node 20 on

const FL = load('fleet');

const TODAY = '2024-04-10';
const brief = (kind, key, extra = {}) => ({
  kind, key, label: key, holder: key, name: kind === 'card' ? 'Водач ' + key : null, card_number: kind === 'card' ? key : null,
  registration: kind === 'vu' ? 'CB' + key : null, vin: kind === 'vu' ? key : null, from: '2024-03-01', to: '2024-03-28',
  days: 28, active_days: 20, days_without_data: 0, download: '2024-03-28T23:59:59Z', prev_download: null, files: 1, gaps: [],
  summary: { MSI: 1, VSI: 2, SI: 3, minor: 4, unclassified: 0, bad: 10, warn: 1, fine_bgn: 1000, fine_eur: 511.29 },
  not_checked: false, incomplete: null, ...extra,
});
const file = (name, bytes = [0x76, 0x06]) => {
  const f = new File([Uint8Array.from(bytes)], name);
  f.path = 'co/' + name;
  return f;
};

describe('rows', () => {
  test('the next download is due 28 days after a card download and 90 after a unit one, red once past', () => {
    const cases = [
      ['card', '2024-03-28T23:59:59Z', { due: '2024-04-25', state: 'ok' }],
      ['card', '2024-03-10T10:00:00Z', { due: '2024-04-07', state: 'bad' }],
      ['card', '2024-03-14T10:00:00Z', { due: '2024-04-11', state: 'warn' }],
      ['vu', '2024-01-15T08:00:00Z', { due: '2024-04-14', state: 'warn' }],
      ['vu', '2024-01-01T08:00:00Z', { due: '2024-03-31', state: 'bad' }],
      ['vu', '2024-03-01T08:00:00Z', { due: '2024-05-30', state: 'ok' }],
      ['card', null, { due: '', state: 'bad' }],
    ];
    for (const [kind, download, want] of cases) assert.deepEqual(FL.dueOf(kind, download, TODAY), want, kind + ' ' + download);
  });

  test('a row takes the brief\'s counts, and its gaps as the days between the downloads', () => {
    const r = FL.rowOf(brief('card', 'BG1', { gaps: [{ from: '2024-03-05', to: '2024-03-10' }, { from: '2024-03-12', to: '2024-03-13' }], days_without_data: 2 }), [file('a.ddd')], TODAY);
    assert.deepEqual([r.msi, r.vsi, r.si, r.mi, r.fineBgn, r.fineEur], [1, 2, 3, 4, 1000, 511.29]);
    assert.deepEqual([r.gapDays, r.noData], [4, 2], '5 March to 10 March leaves four days; adjacent days leave none');
    assert.match(FL.bodyHtml([r], [r]), /2 пропуска \(4 дни\); 2 дни без данни/);
    const one = FL.rowOf(brief('card', 'BG1', { gaps: [{ from: '2024-03-05', to: '2024-03-07' }], days_without_data: 1 }), [], TODAY);
    assert.match(FL.bodyHtml([one], [one]), /1 пропуск \(1 ден\); 1 ден без данни/);
    const unchecked = FL.rowOf(brief('card', 'BG1', { not_checked: true }), [], TODAY);
    assert.doesNotMatch(FL.bodyHtml([unchecked], [unchecked]).replace(/\d+\.\d+\.\d+/g, ''), />\s*[1-4]\s*</, 'no count stands for a clean result');
  });

  test('sorting by a column, both ways, keeps equal rows in order; filters by text and by due', () => {
    const rows = [
      FL.rowOf(brief('card', 'BG2', { summary: { fine_bgn: 300 } }), [file('b.ddd')], TODAY),
      FL.rowOf(brief('vu', 'VIN1', { download: '2023-12-01T00:00:00Z', summary: { fine_bgn: 100 } }), [file('v.ddd')], TODAY),
      FL.rowOf(brief('card', 'BG1', { summary: { fine_bgn: 300 } }), [file('a.ddd')], TODAY),
    ];
    const ids = (list) => list.map((r) => r.number);
    assert.deepEqual(ids(FL.sortRows(rows, 'fine', 1)), ['VIN1', 'BG2', 'BG1']);
    assert.deepEqual(ids(FL.sortRows(rows, 'fine', -1)), ['BG2', 'BG1', 'VIN1']);
    assert.deepEqual(ids(FL.sortRows(rows, 'due', 1)), ['VIN1', 'BG2', 'BG1']);
    assert.deepEqual(ids(FL.filterRows(rows, '', true)), ['VIN1']);
    assert.deepEqual(ids(FL.filterRows(rows, 'водач bg1', false)), ['BG1']);
    assert.deepEqual(ids(FL.filterRows(rows, 'co/v.DDD', false)), ['VIN1'], 'file names count, in any case');
    assert.match(FL.bodyHtml(rows, []), /Няма редове за този филтър/);
  });

  test('the CSV rows: a header and one line per row, amounts as numbers, dates as in the page', () => {
    const r = FL.rowOf(brief('card', 'BG1'), [file('a.ddd'), file('b.ddd')], TODAY);
    const [head, line] = FL.csvRows([r]);
    assert.equal(head.length, line.length);
    const at = (name) => line[head.indexOf(name)];
    assert.deepEqual([at('MSI'), at('Глоби (лв)'), at('Глоби (€)'), at('От'), at('Следващо изтегляне до'), at('Срокът е изтекъл'), at('Файлове')],
      ['1', '1000', '511.29', '01.03.2024', '25.04.2024', 'не', 'co/a.ddd, co/b.ddd']);
  });
});

describe('groups', () => {
  test('downloads of one card or unit go together in the order of their first file; others alone', () => {
    const items = [
      { brief: brief('card', 'A') }, { brief: brief('vu', 'A') }, { error: 'bad' }, { brief: brief('card', 'A') },
      { brief: brief('card', '') }, { brief: brief('card', '') },
    ];
    assert.deepEqual(FL.groupsOf(items), [[0, 3], [1], [2], [4], [5]]);
    const many = Array.from({ length: 61 }, () => ({ brief: brief('vu', 'V') }));
    assert.equal(FL.groupsOf(many).length, 61, 'more than one merge takes: one by one');
    assert.equal(FL.groupsOf(many.slice(0, 60)).length, 1);
  });
});

describe('a drop', () => {
  // Entries as the browser gives them for a dropped folder: a reader hands out its children in batches.
  const fileEntry = (name) => ({ isFile: true, isDirectory: false, name, file: (ok) => ok(new File(['x'], name)) });
  const dirEntry = (name, children) => ({
    isFile: false, isDirectory: true, name,
    createReader: () => {
      const batches = [children.slice(0, 2), children.slice(2), []];
      return { readEntries: (ok) => ok(batches.shift() || []) };
    },
  });
  const transfer = (entries, files = []) => ({ items: entries.map((e) => ({ webkitGetAsEntry: () => e })), files });

  test('a dropped folder gives every file below it with its path; files alone stay a drop of files', async () => {
    const tree = dirEntry('co', [fileEntry('a.ddd'), dirEntry('sub', [fileEntry('b.ddd'), dirEntry('deep', [fileEntry('c')])]), fileEntry('d.txt')]);
    const got = await FL.filesOfDrop(transfer([tree, fileEntry('e.ddd')]));
    assert.equal(got.folder, true);
    assert.deepEqual(got.files.map(FL.pathOf).sort(), ['co/a.ddd', 'co/d.txt', 'co/sub/b.ddd', 'co/sub/deep/c', 'e.ddd']);
    const plain = new File(['x'], 'x.ddd');
    assert.deepEqual(await FL.filesOfDrop(transfer([fileEntry('x.ddd')], [plain])), { folder: false, files: [plain] });
  });
});

describe('scan', () => {
  // A stand-in for the host: briefs by file name, a merge that refuses on demand.
  function host({ refuse = false, stopAfter = Infinity } = {}) {
    const sent = [];
    let running = 0;
    let most = 0;
    const io = {
      info: async () => ({ slots: 2, extensions: ['.ddd'], head_bytes: 4 }),
      probe: async (head) => new Uint8Array(head)[0] === 0x76,
      brief: async (f) => {
        sent.push(f.name);
        running++;
        most = Math.max(most, running);
        await new Promise((r) => setTimeout(r, 2));
        running--;
        if (f.name.startsWith('bad')) throw new Error(f.name + ': файлът е повреден');
        const [kind, key] = f.name.split('.')[0].split('_');
        return brief(kind, key);
      },
      merge: async (files) => {
        if (refuse) throw new Error('различни карти');
        const b = brief(files[0].name.split('_')[0], files[0].name.split('_')[1].split('.')[0]);
        return { ...b, files: files.length, summary: { ...b.summary, fine_bgn: 1 } };
      },
      progress: () => {},
      stopped: () => sent.length >= stopAfter,
      today: TODAY,
    };
    return { io, sent, most: () => most };
  }
  const folder = () => [
    file('card_A.ddd'), file('vu_V.DDD'), file('card_A.2.ddd'), file('bad.ddd'), file('notes.txt', [0x6e, 0x6f]), file('card_B'),
  ];

  test('downloads by extension or content, at most slots at once; bad files listed, groups merged', async () => {
    const h = host();
    const got = await FL.scan(folder(), h.io);
    assert.deepEqual(h.sent.sort(), ['bad.ddd', 'card_A.2.ddd', 'card_A.ddd', 'card_B', 'vu_V.DDD']);
    assert.ok(h.most() <= 2);
    assert.deepEqual(got.bad, [{ path: 'co/bad.ddd', reason: 'файлът е повреден' }]);
    assert.deepEqual(got.rows.map((r) => [r.number, r.files.length, r.fineBgn]), [['A', 2, 1], ['B', 1, 1000], ['V', 1, 1000]]);
    assert.equal(got.progress.done, 5);
    assert.equal(got.progress.running, false);
  });

  test('a refused merge shows its downloads one by one; a stop sends no more', async () => {
    const refused = await FL.scan(folder(), host({ refuse: true }).io);
    assert.deepEqual(refused.rows.map((r) => r.number), ['A', 'A', 'B', 'V']);
    assert.deepEqual(refused.refused, [{ label: 'A', reason: 'различни карти' }]);
    const h = host({ stopAfter: 2 });
    const stopped = await FL.scan(folder(), h.io);
    assert.equal(h.sent.length, 2);
    assert.equal(stopped.progress.stopped, true);
  });

  test('progress: files done of all, the merges and the time left', () => {
    const p = { done: 5, total: 10, merged: 0, merges: 0, mergedFiles: 0, mergeFiles: 0, running: true, started: 0, now: 10000 };
    assert.match(FL.progressHtml(p), /Файлове: <b>5 \/ 10<\/b> · остават около 0:10 мин/);
    assert.match(FL.progressHtml(p), /id="flStop"/);
    const done = FL.progressHtml({ ...p, done: 10, merges: 2, merged: 2, mergeFiles: 4, mergedFiles: 4, running: false, now: 65000 });
    assert.match(done, /обединени: 2 \/ 2 · готово за 1:05 мин/);
    assert.doesNotMatch(done, /flStop/);
  });
});
