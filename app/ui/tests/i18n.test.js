'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { FakeElement, loadPage, diskFiles } = require('./support/page.js');

const ALL = ['en', 'ar', 'es', 'fr', 'qps'];

test('system language takes the base of the first preferred language only', () => {
  const rows = [
    { languages: ['ar-EG'], want: 'ar' },
    { languages: ['pt-BR'], want: 'en' },
    { languages: ['de-DE', 'fr-FR'], want: 'en' },
    { languages: ['FR-ca'], want: 'fr' },
    { languages: [], language: 'es-MX', want: 'es' },
    { languages: [], language: '', want: 'en' },
  ];
  for (const r of rows) {
    const { I18N } = loadPage({ languages: r.languages, language: r.language, scripts: ['i18n.js'] });
    assert.equal(I18N.systemLanguage(), r.want, JSON.stringify(r));
  }
});

test('a choice resolves to itself, the system language, or English', () => {
  const { I18N } = loadPage({ languages: ['fr-FR'], scripts: ['i18n.js'] });
  const rows = [['', 'fr'], ['ar', 'ar'], ['qps', 'qps'], ['de', 'en'], ['AR', 'en'], ['en', 'en']];
  for (const [choice, want] of rows) assert.equal(I18N.resolve(choice), want, choice);
  assert.equal(I18N.nameOf('qps'), 'qps');
  assert.equal(I18N.nameOf('fr'), 'Français');
  assert.deepEqual(Array.from(I18N.LANGUAGES, (l) => l.code), ['en', 'ar', 'es', 'fr']);
});

test('use sets language and direction, and falls back to English without a file', async () => {
  const arabic = loadPage({ files: diskFiles(ALL), scripts: ['i18n.js'] });
  assert.equal(await arabic.I18N.use('ar'), 'ar');
  assert.equal(arabic.doc.documentElement.lang, 'ar');
  assert.equal(arabic.doc.documentElement.dir, 'rtl');
  assert.equal(arabic.I18N.active, 'ar');
  assert.equal(arabic.I18N.picked, 'ar');

  const pseudo = loadPage({ files: diskFiles(ALL), scripts: ['i18n.js'] });
  assert.equal(await pseudo.I18N.use('qps'), 'qps');
  assert.equal(pseudo.doc.documentElement.lang, 'en');
  assert.equal(pseudo.doc.documentElement.dir, 'ltr');
  assert.equal(pseudo.I18N.t('about.data', 'Your data'), '[!! Ýóúŕ đáŧá ··· !!]');
  // English plural rules in the pseudo-locale: 0 is "other".
  assert.match(pseudo.I18N.tn('fr.lang_note.multi', 0, 'one', 'other', { langs: 'X' }), /^\[!! X ñééđ /);

  const missing = loadPage({ files: diskFiles(['en']), scripts: ['i18n.js'] });
  assert.equal(await missing.I18N.use('ar'), 'en');
  assert.equal(missing.doc.documentElement.dir, 'ltr');
  assert.equal(missing.I18N.active, 'en');
  assert.equal(missing.I18N.picked, 'ar');
});

test('unreadable files give no file and raise nothing; English is read once', async () => {
  const bad = {
    'i18n/en.json': () => { throw new Error('offline'); },
    'i18n/fr.json': '[1, 2]',
    'i18n/es.json': '{ not json',
    'i18n/ar.json': () => ({ ok: false, status: 500, text: async () => '{}' }),
  };
  const { I18N, fetches } = loadPage({ files: bad, scripts: ['i18n.js'] });
  for (const code of ['fr', 'es', 'ar']) assert.equal(await I18N.use(code), 'en', code);
  assert.equal(fetches.filter((f) => f.url === 'i18n/en.json').length, 1);
  assert.ok(fetches.every((f) => f.opts && f.opts.cache === 'no-store'));
  // Only the page's own English is left, placeholders filled or kept as written.
  assert.equal(I18N.t('dl.progress', '{done} of {total}', { done: '1 MB', total: '2 MB' }), '1 MB of 2 MB');
  assert.equal(I18N.t('dl.progress', '{done} of {total}'), '{done} of {total}');
  assert.equal(I18N.t('x', 'keep {this} and {that}', { this: 'A', toString: 'no' }), 'keep A and {that}');
});

test('a key missing from the active language falls back to English key by key', async () => {
  const files = {
    'i18n/en.json': JSON.stringify({ a: 'English A', b: 'English B' }),
    'i18n/fr.json': JSON.stringify({ a: 'Français A', c: 7 }),
  };
  const { I18N } = loadPage({ files, scripts: ['i18n.js'] });
  await I18N.use('fr');
  assert.equal(I18N.t('a', 'call A'), 'Français A');
  assert.equal(I18N.t('b', 'call B'), 'English B');
  assert.equal(I18N.t('c', 'call C'), 'call C', 'a non-text value is no text');
  assert.equal(I18N.t('toString', 'inherited names are not keys'), 'inherited names are not keys');
});

test('plural forms follow each language, with the language other before English', async () => {
  const { I18N } = loadPage({ files: diskFiles(ALL), scripts: ['i18n.js'] });
  const form = (n) => I18N.tn('fr.lang_note.multi', n, 'EN one {n}', 'EN other {n}', { langs: 'L' });
  const en = JSON.parse(diskFiles(['en'])['i18n/en.json']);
  const ar = JSON.parse(diskFiles(['ar'])['i18n/ar.json']);
  const fr = JSON.parse(diskFiles(['fr'])['i18n/fr.json']);

  await I18N.use('en');
  assert.equal(form(0), en['fr.lang_note.multi.other'].replace('{langs}', 'L'));
  assert.equal(form(1), en['fr.lang_note.multi.one'].replace('{langs}', 'L'));
  await I18N.use('ar');
  assert.equal(form(0), ar['fr.lang_note.multi.zero'].replace('{langs}', 'L'));
  assert.equal(form(1), ar['fr.lang_note.multi.one'].replace('{langs}', 'L'));
  assert.equal(form(3), ar['fr.lang_note.multi.few'].replace('{langs}', 'L'));
  await I18N.use('fr');
  assert.equal(form(0), fr['fr.lang_note.multi.one'].replace('{langs}', 'L'));
  assert.equal(form(1), fr['fr.lang_note.multi.one'].replace('{langs}', 'L'));

  // Without its own category a language uses its "other", then the call's English.
  const sparse = loadPage({
    files: { 'i18n/en.json': '{}', 'i18n/ar.json': JSON.stringify({ 'k.other': 'AR other {n}' }) },
    scripts: ['i18n.js'],
  });
  await sparse.I18N.use('ar');
  assert.equal(sparse.I18N.tn('k', 0, 'one {n}', 'other {n}'), 'AR other 0');
  assert.equal(sparse.I18N.tn('k', 1, 'one {n}', 'other {n}'), 'one 1');
  assert.equal(sparse.I18N.tn('k', 5, 'one {n}', 'other {n}', { n: 'five' }), 'AR other five', 'the given n wins');
});

test('markup: Mac and Linux wordings, attribute pieces, and the way back to the markup English', async () => {
  const files = {
    'i18n/en.json': JSON.stringify({ 'x.plain': 'File English', 'x.mac_only.mac': 'File Mac', 'x.mac_only.linux': 'File Linux' }),
    'i18n/ar.json': JSON.stringify({ 'x.plain': 'عربي', 'x.ar_only': 'عربي فقط', 'x.title': 'عنوان' }),
    'i18n/fr.json': JSON.stringify({ 'x.plain': 'Français' }),
  };
  const plainEl = new FakeElement({ 'data-i18n': 'x.plain' }, 'Markup English');
  const arOnly = new FakeElement({ 'data-i18n': 'x.ar_only' }, 'Own English');
  const macEl = new FakeElement({ 'data-i18n': 'x.mac_only', 'data-mac': 'Markup Mac', 'data-linux': 'Markup Linux' }, 'Markup PC');
  const linuxMissing = new FakeElement({ 'data-i18n': 'x.nothing2', 'data-linux': 'Linux in markup' }, 'Default words');
  const macMissing = new FakeElement({ 'data-i18n': 'x.nothing', 'data-mac': 'Only in markup' }, 'PC words');
  const attrs = new FakeElement({ 'data-i18n-attr': 'title:x.title; broken ;:x.title;aria-label : x.none', title: 'T', 'aria-label': 'L' });
  const { I18N } = loadPage({ files, elements: [plainEl, arOnly, macEl, macMissing, linuxMissing, attrs], scripts: ['i18n.js'] });

  await I18N.use('en', { platform: 'mac' });
  assert.equal(plainEl.textContent, 'File English');
  assert.equal(macEl.textContent, 'File Mac');
  assert.equal(macMissing.textContent, 'Only in markup');

  await I18N.use('ar'); // the platform is remembered
  assert.equal(macEl.textContent, 'File Mac');
  assert.equal(arOnly.textContent, 'عربي فقط');
  assert.equal(attrs.getAttribute('title'), 'عنوان');
  assert.equal(attrs.getAttribute('aria-label'), 'L');
  assert.equal(attrs.attrs.size, 3, 'pieces without a name set nothing');

  await I18N.use('fr', { platform: '' });
  assert.equal(plainEl.textContent, 'Français');
  assert.equal(macEl.textContent, 'Markup PC');
  assert.equal(arOnly.textContent, 'Own English');

  await I18N.use('en', { platform: 'linux' });
  assert.equal(macEl.textContent, 'File Linux');
  assert.equal(linuxMissing.textContent, 'Linux in markup');
  assert.equal(macMissing.textContent, 'PC words', 'a Mac wording is no Linux one');

  await I18N.use('en', { platform: '' });
  assert.equal(linuxMissing.textContent, 'Default words');
  assert.equal(plainEl.textContent, 'File English');
  assert.equal(arOnly.textContent, 'Own English');
  assert.equal(attrs.getAttribute('title'), 'T');
});
