import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { load } from './load.mjs';
import { File } from 'node:buffer'; // a global only from Node 20 on

const M = load('merge');

const card = (number, lastDay = '2024-03-20', name = 'Иван Петров') =>
  ({ kind: 'card', identity: { name, card_number: number }, days: [{ date: '2024-03-01' }, { date: lastDay }] });
const vu = (vin, registration, current = '2024-03-20T10:00:00Z') => ({ kind: 'vu', overview: { vin, registration, current_time: current }, days: [] });
const entry = (summary, extra = {}) => ({ name: 'f.ddd', summary, raw: {}, from: '', file: { name: 'f.ddd' }, ...extra });

describe('entity and file keys', () => {
  test('a card is named by the first 13 characters of its number, a file by the whole number', () => {
    const cases = [
      [card('BG00000012345600'), 'cBG00000012345', { key: 'cBG00000012345600', moment: '2024-03-20' }],
      [card('BG00000012345611', '2024-04-02'), 'cBG00000012345', { key: 'cBG00000012345611', moment: '2024-04-02' }],
      [card('BG0000001'), 'cBG0000001', { key: 'cBG0000001', moment: '2024-03-20' }],
      [{ kind: 'card', identity: {} }, 'c', { key: 'c', moment: '' }],
      [vu('WDB9634031L123456', 'CA1234AB (BG)'), 'vWDB9634031L123456', { key: 'vWDB9634031L123456', moment: '2024-03-20T10:00:00Z' }],
      [vu('', 'CA1234AB (BG)'), 'vCA1234AB (BG)', { key: 'v', moment: '2024-03-20T10:00:00Z' }],
      [vu(null, null, null), 'v', { key: 'v', moment: '' }],
    ];
    for (const [s, key, file] of cases) {
      assert.equal(M.entityKey(s), key);
      assert.deepEqual(M.fileKey(s), file);
    }
    // Characters, not UTF-16 units: a number with astral characters still cuts at 13.
    assert.equal(M.entityKey(card('𝟙𝟚𝟛4567890123XY')), 'c𝟙𝟚𝟛4567890123');
  });

  test('a newer open file is a later download of the same exact card or vehicle', () => {
    const a = card('BG00000012345600', '2024-03-20');
    const b = card('BG00000012345600', '2024-04-20');
    const renewed = card('BG00000012345601', '2024-05-20');
    assert.equal(M.newerOpen(a, [a, b]), true);
    assert.equal(M.newerOpen(b, [a, b]), false);
    assert.equal(M.newerOpen(a, [a, renewed]), false);
    assert.equal(M.newerOpen(vu('V1', 'X', '2024-01-01T00:00:00Z'), [vu('V1', 'X', '2024-02-01T00:00:00Z')]), true);
    assert.equal(M.newerOpen(vu('', 'X', '2024-01-01T00:00:00Z'), [vu('', 'X', '2024-02-01T00:00:00Z')]), false, 'no VIN, no file key');
  });
});

describe('merge panel', () => {
  const a = entry(card('BG00000012345600', '2024-03-20'), { name: 'a.ddd' });
  const b = entry(card('BG00000012345601', '2024-04-20'), { name: 'b.ddd' });
  const other = entry(card('BG00000099999900'), { name: 'other.ddd' });
  const merged = entry(card('BG00000012345601'), { merged: true, file: undefined });
  const noFile = entry(card('BG00000012345600'), { file: undefined });

  test('candidates share the current entry\'s key, are not merged and still hold their file', () => {
    const files = [a, other, merged, b, noFile];
    assert.deepEqual(M.mergeCandidates(files, 0), [a, b]);
    assert.deepEqual(M.mergeCandidates(files, 2), [a, b], 'from a merged entry the downloads are still offered');
    assert.deepEqual(M.mergeCandidates(files, 1), [other]);
    assert.deepEqual(M.mergeCandidates(files, -1), []);
    const blank = [entry(vu('', '')), entry(vu('', ''))];
    assert.deepEqual(M.mergeCandidates(blank, 0), [], 'an empty key is no identity');
  });

  test('two downloads get the offer; one does not', () => {
    const html = M.mergeHtml(a.summary, [a, b]);
    assert.match(html, /Отворени са <b>2<\/b> изтегляния на същата карта на водача\. Обединете ги/);
    assert.match(html, /id="mergeBtn" class="primary"><svg[^]*<\/svg> Обедини</);
    assert.match(M.mergeHtml(vu('V', 'X'), [a, b]), /изтегляния на същото превозно средство\./);
    assert.equal(M.mergeHtml(a.summary, [a]), '');
  });

  test('the host merges at most 60: with more open, the ticked ones are merged', () => {
    const many = (n) => Array.from({ length: n }, (_, i) => ({ ...a, name: 'f' + i + '.ddd' }));
    const cases = [
      // open, ticked, tick boxes shown, button enabled
      [2, 0, false, true],
      [60, 0, false, true],
      [61, 0, true, false],
      [61, 1, true, false],
      [61, 2, true, true],
      [61, 60, true, true],
      [61, 61, true, false],
    ];
    for (const [open, ticked, boxes, enabled] of cases) {
      const list = many(open);
      const html = M.mergeHtml(a.summary, list, new Set(list.slice(0, ticked)));
      const what = open + ' open, ' + ticked + ' ticked';
      assert.equal((html.match(/data-tick="/g) || []).length, boxes ? open : 0, what);
      assert.equal((html.match(/data-tick="\d+" checked/g) || []).length, boxes ? ticked : 0, what);
      assert.equal(/id="mergeBtn"[^>]* disabled/.test(html), !enabled, what);
      if (boxes) assert.match(html, new RegExp('отметнати ' + ticked + '<'), what);
    }
  });

  test('a merged history describes its files, its gaps and the holes in place coverage', () => {
    const s = {
      ...card('BG00000012345600'),
      merge: {
        files: [{ name: 'a.ddd', from: '2024-03-01', to: '2024-03-10' }, { name: 'b<1>.ddd', from: null, to: null }],
        gaps: [{ from: '2024-03-10', to: '2024-03-15' }],
      },
      place_coverage: { holes: [{ from: '2024-03-10T23:59:59Z', to: '2024-03-15T00:00:00Z' }] },
    };
    const html = M.mergeHtml(s, []);
    assert.match(html, /<b>Обединена история от 2 изтегляния<\/b><span class="muted"> — правилата се проверяват веднъж/);
    assert.match(html, /<li>a\.ddd — данни 01\.03\.2024 – 10\.03\.2024<\/li><li>b&lt;1&gt;\.ddd — данни \? – \?<\/li>/);
    assert.match(html, /<li class="bad">✖ Няма изтегляне, което да покрива 10\.03\.2024 – 15\.03\.2024: това време изглежда като почивка/);
    assert.match(html, /<li class="warn">△ Държавите от 10\.03\.2024 до 15\.03\.2024 не могат да се проверят/);
    assert.doesNotMatch(html, /mergeBtn/);
  });
});

describe('doMerge', () => {
  const response = (status, body) => ({ ok: status >= 200 && status < 300, status, json: async () => body });
  const merged = (name) => ({ summary: { ...card('BG00000012345600', '2024-04-20', name), merge: { files: [], gaps: [] } }, raw: { merged_from: ['a', 'b'] } });

  function page(files, answer) {
    const shown = [];
    const sent = [];
    return {
      shown, sent, files,
      candidates: files.filter((f) => !f.merged),
      status: (html, err) => shown.push([html, !!err]),
      post: async (form) => {
        sent.push(form.getAll('files').map((f) => f.name));
        if (answer instanceof Error) throw answer;
        return answer;
      },
    };
  }
  const upload = (name) => entry(card('BG00000012345600'), { name, file: new File(['x'], name) });

  test('the files go in opening order and the merged history is appended, then replaced in place', async () => {
    const files = [upload('a.ddd'), upload('b.ddd')];
    const p = page(files, response(200, merged('Иван Петров')));
    assert.equal(await M.doMerge(p), 2);
    assert.deepEqual(p.sent, [['a.ddd', 'b.ddd']]);
    assert.deepEqual(p.shown, [['Обединяват се 2 файла…', false], ['', false]]);
    assert.equal(files[2].name, 'Иван Петров — обединени 2 файла');
    assert.equal(files[2].merged, true);
    assert.equal(files[2].file, undefined);
    assert.equal(files[2].from, '');

    files.push(upload('c.ddd'));
    const again = page(files, response(200, merged('')));
    again.candidates = [files[0], files[1], files[3]];
    assert.equal(await M.doMerge(again), 2, 'the old merged entry is replaced');
    assert.equal(files.length, 4);
    assert.equal(files[2].name, 'Водач — обединени 3 файла');
  });

  test('a refusal shows the host\'s detail and changes nothing', async () => {
    const cases = [
      [response(422, { detail: 'Файловете са от различни карти' }), 'Обединяване: Файловете са от различни карти'],
      [response(500, null), 'Обединяване: Грешка 500'],
      [response(200, {}), 'Обединяване: Празен отговор от сървъра'],
      [new TypeError('Failed to fetch'), 'Обединяване: Failed to fetch'],
    ];
    for (const [answer, text] of cases) {
      const files = [upload('a.ddd'), upload('b.ddd')];
      const p = page(files, answer);
      assert.equal(await M.doMerge(p), -1);
      assert.deepEqual(p.shown.at(-1), [text, true]);
      assert.equal(files.length, 2);
    }
  });

  test('the merged name of a vehicle is its registration', () => {
    assert.equal(M.mergedName(vu('V', 'CA1234AB (BG)'), 3), 'CA1234AB (BG) — обединени 3 файла');
    assert.equal(M.mergedName(vu('V', ''), 2), 'МПС — обединени 2 файла');
  });
});
