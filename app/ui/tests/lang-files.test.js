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

test('the translation record claims no pass that did not happen', () => {
  const record = s.readJson('translation-provenance.json');
  assert.deepEqual(record.passes, { translate: 'hand', review: s.NOT_DONE, back: s.NOT_DONE, compare: s.NOT_DONE });
  for (const file of record.files) {
    for (const [key, row] of Object.entries(record.strings[file.lang])) {
      const where = `${file.lang} ${key}`;
      assert.equal(row.back, null, `${where}: no back-translation was made, so none is recorded`);
      for (const verdict of [row.review.verdict, row.compare.verdict, row.gate.claims, row.gate.compare, row.gate.jev]) {
        assert.equal(verdict, s.NOT_DONE, `${where}: a verdict no one gave`);
      }
      for (const model of [row.reviewer_model, row.back_model, row.compare_model]) assert.equal(model, s.NOT_DONE, where);
    }
  }
});

test('the sample card says its clips are synthesised, in every language', () => {
  // What each language would say if it claimed a person or a corpus the clips do not come from.
  const claims = {
    en: /real voice|recorded speaker|FLEURS|CC BY/i,
    ar: /حقيقي|مسجل|FLEURS|CC BY/,
    es: /voz real|grabada|FLEURS|CC BY/i,
    fr: /vraie voix|enregistrée|FLEURS|CC BY/i,
  };
  const synthesised = { en: /synthesised/, ar: /مُركَّب/, es: /sintetizada/, fr: /synthèse/ };
  for (const [lang, claim] of Object.entries(claims)) {
    const file = s.readJson(lang + '.json');
    const card = Object.entries(file).filter(([k]) => /^sm\.(title|intro|credit)/.test(k));
    assert.equal(card.length, 5, lang);
    for (const [key, text] of card) assert.doesNotMatch(text, claim, `${lang} ${key}`);
    assert.match(file['sm.credit'], synthesised[lang], `${lang}: the credit says what the clips are`);
    assert.match(file['sm.credit'], /espeak-ng/, `${lang}: the credit names the tool that made them`);
  }
  const manual = require('node:fs').readFileSync(s.UI + '/manual.html', 'utf8');
  const samples = manual.slice(manual.indexOf('<h3 id="samples">'), manual.indexOf('<h2 id="problems">'));
  assert.doesNotMatch(samples, /real (voice|speaker)|FLEURS|CC BY/);
  assert.match(samples, /synthesised speech/);
});

test('on Linux no text the page can show names another platform, in any language', () => {
  // Shown on a Mac only: the permission steps, the Login Items note and the Keychain's name.
  const macOnly = new Set(['fr.perm.ax_note', 'fr.perm.mic_note', 'fr.perm.no_window', 'as.note.loginitems', 'cred.mac', 'as.ask']);
  const others = {
    en: /\bMac\b|macOS|Keychain|Finder|Dock|Windows|\bPC\b|File Explorer|taskbar|Task Manager|menu bar|Login Items|System Settings|\bCommand\b|\bOption\b|Accessibility|Input Monitoring/,
    ar: /\bMac\b|macOS|Finder|Dock|Windows|\bPC\b|شريط المهام|إدارة المهام|شريط القوائم|عناصر تسجيل الدخول|إعدادات النظام|تسهيلات الاستخدام|إمكانية الوصول|مراقبة الإدخال|سلسلة مفاتيح/,
    es: /\bMac\b|macOS|Finder|Dock|Windows|\bPC\b|barra de tareas|Administrador de tareas|barra de menús|Ítems de inicio|Ajustes del Sistema|Comando|Opción|Accesibilidad|Monitorización de entrada|Llavero/,
    fr: /\bMac\b|macOS|Finder|Dock|Windows|\bPC\b|barre des tâches|Gestionnaire des tâches|barre des menus|Éléments de connexion|Réglages Système|Commande|Accessibilité|Surveillance de l’entrée|Trousseau/,
  };
  for (const [lang, pattern] of Object.entries(others)) {
    const file = s.readJson(lang + '.json');
    const bases = Object.keys(file).filter((k) => !/\.(mac|linux)$/.test(k) && !macOnly.has(k));
    for (const key of bases) {
      const shown = file[key + '.linux'] !== undefined ? file[key + '.linux'] : file[key];
      assert.doesNotMatch(shown, pattern, `${lang} ${key}`);
    }
    for (const key of Object.keys(file).filter((k) => k.endsWith('.linux'))) {
      assert.ok(file[key.slice(0, -'.linux'.length)] !== undefined, `${lang} ${key} varies a key that exists`);
    }
  }
});
