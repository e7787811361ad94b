// The interface translator: dictionary loading, exact keys, patterns,
// punctuation and separators, missing texts, and the English dictionary itself.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const SOURCE = fs.readFileSync(path.join(REPO, 'static/i18n.js'), 'utf8');
const EN = JSON.parse(fs.readFileSync(path.join(REPO, 'static/i18n/en.json'), 'utf8'));
const RULE_TEXTS = JSON.parse(fs.readFileSync(path.join(REPO, 'engine/analysis/rule_texts.json'), 'utf8'));
const CYR = /[\u0400-\u04FF]/;

/** A fresh translator with its own storage; `dictionaries` answers its fetches by language code, `ruleTexts`
 * (none: not found) the fetch of the rule catalogue's templates. */
function translator(dictionaries = {}, ruleTexts = RULE_TEXTS) {
  const store = new Map();
  const fetched = [];
  const sandbox = {
    localStorage: { getItem: (k) => (store.has(k) ? store.get(k) : null), setItem: (k, v) => store.set(k, String(v)) },
    console: { error() {} },
    fetch: async (url) => {
      fetched.push(url);
      if (url === 'api/rule-texts') {
        return ruleTexts ? { ok: true, status: 200, json: async () => ruleTexts } : { ok: false, status: 404, json: async () => ({}) };
      }
      const code = /i18n\/(\w+)\.json/.exec(url)[1];
      if (!(code in dictionaries)) return { ok: false, status: 404, json: async () => ({}) };
      return { ok: true, status: 200, json: async () => dictionaries[code] };
    },
  };
  sandbox.globalThis = sandbox;
  vm.runInNewContext(SOURCE, sandbox);
  return { I18N: sandbox.I18N, store, fetched };
}

async function english(dict) {
  const t = translator({ en: dict });
  await t.I18N.setLang('en');
  return t.I18N;
}

describe('translating one text', () => {
  test('exact keys are trimmed and the surrounding white space is kept', async () => {
    const I = await english({ ' Шофиране ': 'Driving', Почивка: 'Rest' });
    assert.equal(I.tr('Шофиране'), 'Driving');
    assert.equal(I.tr('  Почивка \n'), '  Rest \n');
    assert.deepEqual([...I.missing], []);
  });

  test('patterns match the whole text, each placeholder as little as possible', async () => {
    const I = await english({
      '{0} · {1} KB · {2} дни ({3} – {4})': '{0} · {1} KB · {2} days ({3} – {4})',
      'Обработва се {0}': 'Processing {0}',
      'от {0} до {1}': 'from {0} to {1}',
      'Днес {0}, {1}': '{1}, today {0}',
    });
    const cases = [
      ['C_1.ddd · 10.4 KB · 14 дни (04.03.2024 – 17.03.2024)', 'C_1.ddd · 10.4 KB · 14 days (04.03.2024 – 17.03.2024)'],
      ['Обработва се x.ddd', 'Processing x.ddd'],
      // the first "до" ends {0}; the rest, with its own "до", is {1}
      ['от 1 до 2 до 3', 'from 1 to 2 до 3'],
      // placeholders may change places in the translation
      ['Днес 5, 6', '6, today 5'],
    ];
    for (const [bg, en] of cases) assert.equal(I.tr(bg), en, bg);
    // the key must cover the whole text
    assert.equal(I.tr('Файлът Обработва се x'), 'Файлът Обработва се x');
    assert.ok(I.missing.has('Файлът Обработва се x'));
  });

  test('captured parts are translated themselves; a part without a translation stays', async () => {
    const I = await english({
      'Обединяване: {0}': 'Merging: {0}',
      'Файлът не можа да бъде декодиран.': 'The file could not be decoded.',
      '{0} вт': '{0} Tue',
    });
    assert.equal(I.tr('Обединяване: Файлът не можа да бъде декодиран.'), 'Merging: The file could not be decoded.');
    assert.equal(I.tr('16.01.2024 вт'), '16.01.2024 Tue');
    // a captured Cyrillic value the dictionary does not hold: the result keeps it and is noted
    assert.equal(I.tr('Обединяване: ПЕТРОВ'), 'Merging: ПЕТРОВ');
    assert.ok(I.missing.has('Обединяване: ПЕТРОВ'));
  });

  test('a pattern whose result still has Cyrillic gives way to a later complete one', async () => {
    const I = await english({
      'Шофиране {0} без карта': 'Driving {0} without a card', // longer, tried first
      '{0} без карта': '{0} with no card',
      'на водача': 'of the driver',
    });
    assert.equal(I.tr('Шофиране на водача без карта'), 'Driving of the driver without a card');
    assert.equal(I.tr('Шофиране X без карта'), 'Driving X without a card');
    // neither pattern is complete: the first result is the fallback
    assert.equal(I.tr('Шофиране ПЕТЪР без карта'), 'Driving ПЕТЪР without a card');
  });

  test('trailing and leading punctuation runs are kept around a translated core', async () => {
    const I = await english({ 'Период за проверка': 'Period to check', Работа: 'Work', Часове: 'Times' });
    const cases = [
      ['Период за проверка:', 'Period to check:'],
      ['· Работа:', '· Work:'],
      ['Часове: (', 'Times: ('],
      [', Работа', ', Work'],
    ];
    for (const [bg, en] of cases) assert.equal(I.tr(bg), en, bg);
  });

  test('composed texts are translated piece by piece at the first separator found', async () => {
    const I = await english({ Дейности: 'Activities', Нарушения: 'Infringements', начало: 'start', край: 'end', Шофьор: 'Driver', 'няма карта': 'no card' });
    const cases = [
      ['Дейности · Нарушения', 'Activities · Infringements'],
      ['начало и край', 'start and end'],
      ['Дейности — Нарушения', 'Activities — Infringements'],
      // "; " comes before ": " and splits first
      ['Шофьор: няма карта; Шофьор: Дейности', 'Driver: no card; Driver: Activities'],
      // untranslated pieces stay, the rest is translated, and the text is noted
      ['Дейности · ИВАН', 'Activities · ИВАН'],
    ];
    for (const [bg, en] of cases) assert.equal(I.tr(bg), en, bg);
    assert.deepEqual([...I.missing], ['Дейности · ИВАН']);
  });

  test('texts without Cyrillic, empty texts and Bulgarian are returned as they are', async () => {
    const I = await english({ 'BG 1234': 'must not be used', Шофиране: 'Driving' });
    for (const text of ['BG 1234', 'PETAR DIMITROV', '', '12:30', '  ']) assert.equal(I.tr(text), text);
    assert.deepEqual([...I.missing], []);
    await I.setLang('bg');
    assert.equal(I.tr('Шофиране'), 'Шофиране');
    assert.equal(I.tr('ИВАН'), 'ИВАН');
    assert.deepEqual([...I.missing], []);
  });

  test('a name in Cyrillic is left alone unless the dictionary holds it, and is then missing', async () => {
    const I = await english({ 'ДИМИТРОВ': 'DIMITROV' });
    assert.equal(I.tr('ПЕТЪР'), 'ПЕТЪР');
    assert.equal(I.tr(' ПЕТЪР '), ' ПЕТЪР ');
    assert.equal(I.tr('ДИМИТРОВ'), 'DIMITROV');
    assert.deepEqual([...I.missing], ['ПЕТЪР']);
  });

  test('keys starting with // are comments', async () => {
    const I = await english({ '// Шофиране': 'Driving', '//': 'x' });
    assert.equal(I.tr('// Шофиране'), '// Шофиране');
    assert.ok(I.missing.has('// Шофиране'));
  });

  test('a new dictionary clears the cache and the missing texts', async () => {
    const t = translator({});
    await t.I18N.useDictionary('en', { Почивка: 'Rest' });
    assert.equal(t.I18N.tr('Почивка'), 'Rest');
    assert.equal(t.I18N.tr('Работа'), 'Работа');
    assert.deepEqual([...t.I18N.missing], ['Работа']);
    await t.I18N.useDictionary('en', { Почивка: 'Rest period', Работа: 'Work' });
    assert.equal(t.I18N.tr('Почивка'), 'Rest period');
    assert.equal(t.I18N.tr('Работа'), 'Work');
    assert.deepEqual([...t.I18N.missing], []);
  });
});

describe('language setting', () => {
  test('the choice is stored, an unknown code counts as Bulgarian, and a dictionary is fetched once', async () => {
    const t = translator({ en: { Почивка: 'Rest' } });
    assert.deepEqual([...t.I18N.LANGS].map(([c]) => c), ['bg', 'en']);
    await t.I18N.setLang('en');
    assert.equal(t.I18N.lang, 'en');
    assert.equal(t.store.get('lang'), 'en');
    await t.I18N.setLang('xx');
    assert.equal(t.I18N.lang, 'bg');
    assert.equal(t.store.get('lang'), 'bg');
    await t.I18N.setLang('en');
    assert.equal(t.I18N.tr('Почивка'), 'Rest');
    assert.deepEqual([...t.fetched], ['static/i18n/en.json?v=25', 'api/rule-texts']);
  });

  test('a dictionary that cannot be fetched leaves the texts untranslated and noted', async () => {
    const t = translator({});
    await t.I18N.setLang('en');
    assert.equal(t.I18N.lang, 'en');
    assert.equal(t.I18N.tr('Почивка'), 'Почивка');
    assert.ok(t.I18N.missing.has('Почивка'));
  });
});

describe('the English dictionary', () => {
  test('every value is English and keeps the placeholders of its key', () => {
    for (const [k, v] of Object.entries(EN)) {
      if (k.startsWith('//')) continue;
      assert.ok(!CYR.test(v), 'Cyrillic in the translation of ' + k);
      const need = new Set(k.match(/\{\d+\}/g) || []);
      const have = new Set(v.match(/\{\d+\}/g) || []);
      assert.deepEqual([...have].sort(), [...need].sort(), 'placeholders of ' + k);
      assert.equal(k, k.trim(), 'untrimmed key ' + JSON.stringify(k));
    }
  });

  test('texts of the page, the desktop script, the host and the engine translate completely', async () => {
    const I = await english(EN);
    const cases = [
      ['Шофиране', 'Driving'],
      ['✖ НЕ Е ВЪВЕДЕНА', '✖ NOT ENTERED'],
      ['C_PETAR.ddd · 10.4 KB · 14 дни (04.03.2024 – 17.03.2024)', 'C_PETAR.ddd · 10.4 KB · 14 days (04.03.2024 – 17.03.2024)'],
      ['(100 лв за всеки работен ден, чл. 93в, ал. 16 ЗАвП)', '(BGN 100 for each working day, BG Road Transport Act Art. 93c(16))'],
      ['16.01.2024 вт', '16.01.2024 Tue'],
      ['Версия 1.4.0 ще се инсталира при затваряне.', 'Version 1.4.0 will be installed when you close the program.'],
      ['Изготвено с Kestrelview', 'Made with Kestrelview'],
      ['Обединяване: Файловете са от различни карти / превозни средства — обединяват се само изтегляния на една и съща карта или едно и също МПС.',
        'Merging: The files are from different cards / vehicles — only downloads of one and the same card or vehicle can be merged.'],
      ['Дейности · Нарушения', 'Activities · Infringements'],
      ['Общо за 14 дни: Шофиране:', 'Total for 14 days: Driving:'],
      ['Шофьор: няма карта; Помощник: фирмена', 'Driver: no card; Co-driver: company'],
      ['00:00–08:00 Почивка (8:00) — без карта (ръчно въведено)', '00:00–08:00 Rest (8:00) — no card (entered manually)'],
      ['Втора поредна намалена седмична почивка — почивка, ползвана в BG (държавата на установяване); в 4-те седмици от 2024-02-05 има 3 седмични почивки, от тях 1 нормални (изискват се ≥4, от тях ≥2 нормални)',
        'Second consecutive reduced weekly rest period — rest taken in BG (the Member State of establishment); in the 4 weeks from 2024-02-05 there are 3 weekly rests, 1 of them regular (≥4 required, ≥2 of them regular)'],
      ['Много сериозно (VSI) · Регл. (ЕС) 2016/403, Прил. I, гр. 2, т. 13', 'Very serious infringement (VSI) · Reg. (EU) 2016/403, Annex I, group 2, point 13'],
      ['≈ 255,65 € · ЗАвП чл. 93б, ал. 1', '≈ 255,65 € · BG Road Transport Act Art. 93b(1)'],
      ['Секция „Почивки“ не можа да се обработи: bad value', 'Section “Rests” could not be processed: bad value'],
      ['x.ddd: файлът е твърде голям (макс. 20 MB).', 'x.ddd: the file is too large (max. 20 MB).'],
      ['Файлът не можа да бъде декодиран. Декодерът завърши аварийно (сигнал 9).', 'The file could not be decoded. The decoder ended abnormally (signal 9).'],
      ['Файлът не можа да бъде декодиран. Декодерът завърши аварийно (код на изход 0xC0000005).',
        'The file could not be decoded. The decoder ended abnormally (exit status 0xC0000005).'],
      ['Да се затворят ли всички 3 файла?', 'Close all 3 files?'],
      ['Подписът на 2 от 40 блока не се потвърждава — данните може да са променени или сертификатите им не водят до ключовете на ЕС; причината е в „Бележки от декодера“',
        'The signature of 2 of 40 blocks cannot be verified — the data may have been altered or their certificates do not lead to the EU keys; the reason is given under “Notes from the decoder”'],
    ];
    for (const [bg, en] of cases) assert.equal(I.tr(bg), en, bg);
    assert.deepEqual([...I.missing], []);
  });

  test('every text of the desktop script has an English translation', async () => {
    const I = await english(EN);
    const src = fs.readFileSync(path.join(REPO, 'ui/desktop.js'), 'utf8');
    const texts = [...src.matchAll(/'([^'\n]*[\u0400-\u04FF][^'\n]*)'/g)].map((m) => m[1].replace('{0}', '1.2.3'));
    assert.ok(texts.includes('Отвори файл…'), 'the script\'s texts are found');
    for (const t of texts) {
      if (t === 'Език / Language') continue; // the same in both languages
      assert.ok(!CYR.test(I.tr(t)), 'no translation for ' + t);
    }
  });
});

// The case table the C++ tests read too: each rule's message in both languages.
const RULE_CASES = JSON.parse(fs.readFileSync(path.join(REPO, 'tests/rule_text_cases.json'), 'utf8'));

describe('violation texts from the rule catalogue', () => {
  test('every case of the table is written in Bulgarian and in English from its message and parameters', () => {
    const { I18N } = translator();
    assert.ok(RULE_CASES.length > 0);
    for (const c of RULE_CASES) {
      assert.equal(I18N.ruleText(c, 'bg', RULE_TEXTS), c.bg, c.message.join('+'));
      assert.equal(I18N.ruleText(c, 'en', RULE_TEXTS), c.en, c.message.join('+'));
    }
    const used = new Set(RULE_CASES.flatMap((c) => c.message));
    for (const piece of Object.keys(RULE_TEXTS)) if (!piece.startsWith('//')) assert.ok(used.has(piece), piece + ' has no case');
  });

  test('a violation text the page shows is translated from its violation, after the page\'s own rewrite', async () => {
    const t = translator({ en: EN });
    const v = RULE_CASES.find((c) => c.message.join('+') === 'continuous_drive');
    const local = (s) => s.replace(/(\d{4})-(\d{2})-(\d{2}) (\d{2}:\d{2})/, '$3.$2.$1 $4');
    const shown = local(v.bg);
    assert.equal(t.I18N.showViolation(shown, v, local), shown);
    assert.equal(t.I18N.tr(shown), shown); // Bulgarian: as shown
    await t.I18N.setLang('en');
    assert.equal(t.I18N.tr(shown), local(v.en));
    assert.ok(!CYR.test(t.I18N.tr(shown)));
    assert.deepEqual([...t.I18N.missing], []);
  });

  test('without the catalogue\'s templates, or for a text shown for no violation, a violation text stays Bulgarian', async () => {
    const c = RULE_CASES[0];
    const without = translator({ en: EN }, null);
    without.I18N.showViolation(c.bg, c);
    await without.I18N.setLang('en');
    assert.equal(without.I18N.tr(c.bg), c.bg);
    assert.ok(without.I18N.missing.has(c.bg));
    // Never guessed from the Bulgarian sentence.
    const unshown = translator({ en: EN });
    await unshown.I18N.setLang('en');
    assert.equal(unshown.I18N.tr(c.bg), c.bg);
  });
});
