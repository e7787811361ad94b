import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { load } from './load.mjs';

const V = load('values');

describe('value readers', () => {
  test('each reader gives its empty value for anything of another shape', () => {
    const arr = [1];
    const obj = { a: 1 };
    const cases = [
      // value, list, rec, text, present
      [arr, arr, {}, '', true],
      [obj, [], obj, '', true],
      ['x', [], {}, 'x', true],
      ['', [], {}, '', false],
      [0, [], {}, '', true],
      [false, [], {}, '', true],
      [null, [], {}, '', false],
      [undefined, [], {}, '', false],
    ];
    for (const [v, l, r, t, p] of cases) {
      assert.deepEqual(V.list(v), l, String(v));
      assert.deepEqual(V.rec(v), r, String(v));
      assert.equal(V.text(v), t, String(v));
      assert.equal(V.present(v), p, String(v));
    }
    assert.equal(V.list(arr), arr, 'the same array, not a copy');
    assert.equal(V.rec(obj), obj, 'the same object, not a copy');
  });

  test('datePart takes the date at the start of a date or time text', () => {
    const cases = [['2024-03-05T23:59:59Z', '2024-03-05'], ['2024-03-05', '2024-03-05'], ['05.03.2024', ''], ['2024-3-5', ''],
      ['', ''], [null, ''], [20240305, '']];
    for (const [v, want] of cases) assert.equal(V.datePart(v), want, String(v));
  });

  test('readJSON gives the reply body as an object, {} when it is none', async () => {
    const reply = (json) => ({ json: async () => json() });
    assert.deepEqual(await V.readJSON(reply(() => ({ error: 'x' }))), { error: 'x' });
    assert.deepEqual(await V.readJSON(reply(() => null)), {});
    assert.deepEqual(await V.readJSON(reply(() => 'text')), {});
    assert.deepEqual(await V.readJSON(reply(() => { throw new SyntaxError('not JSON'); })), {});
  });
});
