'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const s = require('./support/strings.js');

const en = s.readJson('en.json');

test('en.json holds exactly the English written at each place of use on the page', () => {
  const { texts, problems } = s.extractEnglish();
  assert.deepEqual(problems, [], 'every t/tm/tn call has a literal key and English, and no key has two texts');
  assert.deepEqual(en, texts, 'run node app/ui/tests/support/regen.js after changing a page text');
});

test('every translation carries every key, its plural extras, and the same placeholders', () => {
  for (const [lang, extras] of Object.entries(s.EXTRA_PLURALS)) {
    const tr = s.readJson(lang + '.json');
    const plurals = Object.keys(en).filter((k) => k.endsWith('.other')).map((k) => k.slice(0, -'.other'.length))
      .filter((base) => Object.prototype.hasOwnProperty.call(en, base + '.one'));
    const want = new Set(Object.keys(en));
    for (const base of plurals) for (const c of extras) want.add(base + '.' + c);
    assert.deepEqual(Object.keys(tr).sort(), Array.from(want).sort(), lang);
    for (const [key, text] of Object.entries(tr)) {
      assert.equal(typeof text, 'string', `${lang} ${key}`);
      const source = Object.prototype.hasOwnProperty.call(en, key) ? en[key] : en[key.replace(/\.\w+$/, '.other')];
      assert.deepEqual(s.placeholders(text), s.placeholders(source), `${lang} ${key}: placeholders`);
      if (/Orvane/.test(source)) assert.match(text, /Orvane/, `${lang} ${key}: the product name stays in Latin letters`);
    }
  }
});

test('the plural key in use and the sizes of the files', () => {
  assert.ok(en['fr.lang_note.multi.one'].startsWith('{langs} needs a multilingual model'));
  assert.ok(en['fr.lang_note.multi.other'].startsWith('{langs} need a multilingual model'));
  const sizes = Object.fromEntries(['en', 'ar', 'es', 'fr', 'qps'].map((l) => [l, Object.keys(s.readJson(l + '.json')).length]));
  const n = Object.keys(en).length;
  assert.deepEqual(sizes, { en: n, ar: n + 4, es: n + 1, fr: n + 1, qps: n });
});

test('the pseudo-locale is made from the English', () => {
  assert.equal(s.pseudo('Your data'), '[!! Ýóúŕ đáŧá ··· !!]');
  assert.equal(s.pseudo('Step {n} of 4'), '[!! Šŧéþ {n} óƒ 4 ···· !!]');
  assert.equal(s.pseudo('XZ'), '[!! ẊŽ · !!]');
  assert.deepEqual(s.readJson('qps.json'), s.pseudoFile(en));
});

test('the translation record matches the files it describes', () => {
  const record = s.readJson('translation-provenance.json');
  assert.equal(record.schema, 1);
  assert.equal(record.source.sha256, s.sha256(require('node:fs').readFileSync(s.LANG_DIR + '/en.json', 'utf8')));
  assert.deepEqual(record.names, ['Orvane']);
  for (const file of record.files) {
    const tr = s.readJson(file.lang + '.json');
    assert.equal(file.shipped, Object.keys(tr).length, file.lang);
    assert.equal(file.held, 0);
    for (const [key, row] of Object.entries(record.strings[file.lang])) {
      assert.equal(row.target, tr[key], `${file.lang} ${key}`);
      assert.equal(row.status, 'shipped');
      assert.equal(row.en_hash, s.sha256(en[row.src_key]));
    }
    assert.equal(record.strings[file.lang]['fr.lang_note.multi.one'].category, 'one');
  }
});
