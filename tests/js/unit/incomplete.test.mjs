// An incomplete download: the warning drawn from the summary's `incomplete`
// record, the compliance views, the A4 printout, the strip and the driver
// protocol saying "not checked" instead of a count or a clean period when the
// activities are missing, and the English of it all.
import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { F, load } from './load.mjs';

const I = load('incomplete');
const C = load('compliance');
const PR = load('print');
const P = load('protocol');

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const text = (html) => html.replace(/<[^>]*>/g, '');

beforeEach(() => {
  F.setZone('Europe/Sofia');
  globalThis.KVCompliance = C;
});

/** A card summary with no analysis results, as a cut download gives it. */
function card(incomplete) {
  return {
    kind: 'card', generation: 'Gen1', days: [], work_periods: [], warnings: [], keys_loaded: false,
    rest_report: { summary: { daily: 0, weekly: 0, warn: 0, bad: 0, breaks_bad: 0 }, rests: [], breaks: [] },
    time_report: { summary: { bad: 0, warn: 0, fine_bgn: 0, fine_eur: 0, by_eu: {}, by_category: {} }, violations: [], weeks: [], periods: [] },
    place_coverage: {}, identity: { name: 'X' },
    ...(incomplete ? { incomplete } : {}),
  };
}

const CUT_CARD = { cut: true, missing: ['activities', 'vehicles', 'places'], partly: [], days: [] };
const CUT_UNIT = { cut: true, missing: [], partly: ['activities'], days: ['2024-10-25'] };

describe('the warning', () => {
  test('says what is missing, and nothing for a complete download', () => {
    const cases = [
      [undefined, []],
      [CUT_CARD, ['Файлът е прекъснат преди края си.', 'Липсват: дейностите, превозните средства, местата',
        'Времената за шофиране, работа и почивка не са проверени: дейностите липсват в изтеглянето.',
        'Показано е само това, което файлът съдържа.']],
      [CUT_UNIT, ['Файлът е прекъснат преди края си.', 'Частично липсват: дейностите', 'Липсващи дни: 25.10.2024',
        'Показано е само това, което файлът съдържа.']],
      [{ cut: false, missing: [], partly: ['places'], days: [], files: ['a.ddd'] },
        ['Частично липсват: местата', 'Непълни файлове: a.ddd', 'Показано е само това, което файлът съдържа.']],
    ];
    for (const [inc, lines] of cases) {
      assert.deepEqual(I.warningLines(card(inc)), lines, JSON.stringify(inc));
      assert.equal(I.warningHtml(card(inc)) === '', lines.length === 0);
    }
  });
});

describe('without the activities nothing is counted', () => {
  test('the compliance tabs and the fine box say "not checked" in place of 0; with some days they count', () => {
    const views = [C.countriesHtml, C.restsHtml, C.violationsHtml];
    for (const view of views) {
      const missing = text(view(card(CUT_CARD), {}));
      assert.ok(missing.includes(I.NOT_CHECKED), view.name);
      assert.doesNotMatch(missing, /Нарушения: 0|Нарушения при почивките: 0|Няма пропуснати въвеждания|0,00 лв/, view.name);
      const partly = text(view(card(CUT_UNIT), {}));
      assert.ok(!partly.includes(I.NOT_CHECKED), view.name);
    }
    assert.ok(text(C.violationsHtml(card(), {})).includes('Нарушения: 0'));
  });

  test('the A4 printout carries the warning on its first page and no counts', () => {
    const opts = { from: '', to: '', sections: new Set(['ident', 'countries', 'rests', 'violations']), company: {}, now: '2024-02-01T10:00:00Z', fileName: 'C.ddd' };
    const html = PR.a4Html(card(CUT_CARD), opts);
    const warn = html.indexOf('Непълно изтегляне');
    assert.ok(warn > 0 && warn < html.indexOf('Идентификация'), 'the warning comes before the first section');
    assert.ok(!/нарушения: 0|пропуснати: 0|Нарушения на времето за шофиране и работа: 0/.test(text(html)));
    assert.equal(text(html).split(I.NOT_CHECKED).length - 1, 3);
    assert.ok(!PR.a4Html(card(), opts).includes('Непълно изтегляне'));
  });

  test('the driver protocol and the strip say it too, and the protocol claims no clean period', () => {
    const proto = (v) => text(P.protocolHtml({ v, choice: { card: 'X', name: 'X' }, from: '', to: '', warn: false, fines: true,
      explain: false, number: '', company: {}, today: '30.12.2026', fileName: 'C.ddd', keysLoaded: false }));
    assert.ok(proto(card(CUT_CARD)).includes(I.NOT_CHECKED));
    assert.ok(proto(card(CUT_CARD)).includes('Непълно изтегляне'));
    assert.ok(!proto(card(CUT_CARD)).includes('не са установени нарушения'));
    assert.ok(proto(card()).includes('не са установени нарушения'));
    assert.ok(PR.stripHtml(card(CUT_CARD), { from: '', to: '', now: '2024-02-01T10:00:00Z' }).includes('Непълно изтегляне'));
  });
});

test('the warning and "not checked" translate completely into English', async () => {
  const sandbox = { localStorage: { getItem: () => null, setItem() {} }, console: { error() {} } };
  const dict = JSON.parse(fs.readFileSync(path.join(REPO, 'static/i18n/en.json'), 'utf8'));
  sandbox.fetch = async () => ({ ok: true, status: 200, json: async () => dict });
  sandbox.globalThis = sandbox;
  vm.runInNewContext(fs.readFileSync(path.join(REPO, 'static/i18n.js'), 'utf8'), sandbox);
  await sandbox.I18N.setLang('en');
  const all = { cut: true, missing: Object.keys(I.SECTIONS), partly: ['activities'], days: ['2024-10-25'], files: ['a.ddd'] };
  const texts = [...I.warningLines(card(all)), '⚠ Непълно изтегляне', I.NOT_CHECKED,
    'Съпоставка на почивките с нормите — ' + I.NOT_CHECKED,
    'Нарушения на времето за шофиране и работа: ' + I.NOT_CHECKED,
    'Въведени държави (начало / край на работния ден) — пропуснати: ' + I.NOT_CHECKED];
  for (const t of texts) assert.doesNotMatch(sandbox.I18N.tr(t), /[\u0400-\u04FF]/, t);
  assert.equal(sandbox.I18N.tr(I.NOT_CHECKED), 'not checked: the activities are missing from the download');
});

// The page and the command line name the missing sections with the same
// words, so that one English dictionary serves both: the two lists agree.
test('the section words are the command line\'s', () => {
  const cpp = fs.readFileSync(path.join(REPO, 'host/incomplete_text.cpp'), 'utf8');
  const words = Object.fromEntries([...cpp.matchAll(/\{"([a-z_]+)", "([^"]+)"\}/g)].map((m) => [m[1], m[2]]));
  assert.ok(Object.keys(words).length > 10, 'the words of host/incomplete_text.cpp were not found');
  assert.deepEqual(words, { ...I.SECTIONS });
});
