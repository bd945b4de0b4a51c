'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { UI } = require('./support/strings.js');
const { loadPage } = require('./support/page.js');
const { pageScript } = require('./support/script.js');

const read = (f) => fs.readFileSync(path.join(UI, f), 'utf8');
const index = read('index.html');
const manual = read('manual.html');
const app = pageScript();

test('neither page relies on anything the security policy refuses', () => {
  for (const [name, html] of [['index.html', index], ['manual.html', manual]]) {
    assert.doesNotMatch(html, /\sstyle\s*=/i, `${name}: inline style attributes never apply`);
    assert.doesNotMatch(html, /\son[a-z]+\s*=/i, `${name}: no inline handlers`);
    const scripts = Array.from(html.matchAll(/<script\b([^>]*)>([^]*?)<\/script>/gi));
    for (const s of scripts) {
      assert.match(s[1], /\ssrc="[\w.]+"/, `${name}: scripts come from our own files`);
      assert.equal(s[2].trim(), '', `${name}: no inline script`);
    }
    const styles = Array.from(html.matchAll(/<style\b([^>]*)>/gi));
    assert.equal(styles.length, 1, `${name}: one style element`);
    assert.match(styles[0][1], /\bdata-shell-style-nonce\b/, `${name}: the style element carries the nonce placeholder`);
    assert.doesNotMatch(html, /\s(?:src|href)="(?:https?:)?\/\//i, `${name}: nothing from another origin`);
    assert.doesNotMatch(html, /url\(\s*["']?(?:https?:)?\/\//i, `${name}: no remote font or image`);
  }
  const order = Array.from(index.matchAll(/<script src="([\w.]+)"/g), (m) => m[1]);
  assert.deepEqual(order, ['i18n.js', 'app.js']);
  assert.deepEqual(Array.from(manual.matchAll(/<script src="([\w.]+)"/g), (m) => m[1]), ['manual.js']);
  assert.match(index, /url\("fonts\/noto-nastaliq-urdu-arabic-400-normal\.woff2"\)/);
});

test('every element the script looks up exists in the settings page', () => {
  const ids = new Set(Array.from(index.matchAll(/\sid="([\w-]+)"/g), (m) => m[1]));
  const wanted = new Set(Array.from(app.matchAll(/\$\('([\w-]+)'\)/g), (m) => m[1]));
  for (const name of ['byo', 'stt']) for (const part of ['url', 'model', 'key', 'keynote', 'external', 'msg', 'save', 'test', 'remove']) wanted.add(`${name}-${part}`);
  for (const name of ['languages', 'model']) for (const part of ['', '-text', '-action', '-msg', '-restart', '-progress']) wanted.add(`guide-${name}${part}`);
  for (let i = 1; i <= 4; i++) wanted.add('fr-step' + i);
  const missing = Array.from(wanted).filter((id) => !ids.has(id));
  assert.deepEqual(missing, []);
  const duplicated = Array.from(index.matchAll(/\sid="([\w-]+)"/g), (m) => m[1]).filter((id, i, all) => all.indexOf(id) !== i);
  assert.deepEqual(duplicated, []);
});

test('the rail has the seven sections, each with its cards', () => {
  const sections = Array.from(index.matchAll(/class="rail-item"[^>]*data-section="(\w+)"/g), (m) => m[1]);
  assert.deepEqual(sections, ['languages', 'model', 'hotkey', 'appearance', 'cleanup', 'history', 'about']);
  const cards = Array.from(index.matchAll(/<section class="card[^"]*" data-section="(\w+)">\s*<h2 data-i18n="([\w.]+)">/g), (m) => [m[1], m[2]]);
  assert.deepEqual(cards, [
    ['languages', 'lang.title'], ['model', 'model.title'], ['model', 'st.title'], ['model', 'sm.title'], ['hotkey', 'hk.title'],
    ['appearance', 'app.pill_title'], ['cleanup', 'cleanup.title'], ['cleanup', 'dict.title'], ['history', 'vn.title'],
    ['history', 'hist.title'], ['about', 'about.title'],
  ]);
});

test('the manual: twelve numbered sections, a contents list of in-page links, the Urdu examples', () => {
  const want = [
    ['start', 'Orvane in one minute'], ['hotkey', 'The hotkey'], ['languages', 'Your two languages'],
    ['scripts', 'Urdu, Hindi, Arabic and right-to-left text'], ['model', 'The speech model and its labels'],
    ['pill', 'The pill and what it tells you'], ['cleanup', 'Cleanup and custom words'], ['endpoints', 'Your own endpoints'],
    ['history', 'Recent dictations, voice notes and sample voices'], ['problems', 'When something goes wrong'],
    ['network', 'What Orvane sends, and what it does not'], ['platforms', 'Windows and Mac'],
  ];
  const h2 = Array.from(manual.matchAll(/<h2 id="(\w+)">([^<]+)<\/h2>/g), (m) => [m[1], m[2]]);
  assert.deepEqual(h2, want.map(([id, h], i) => [id, `${i + 1}. ${h}`]));
  const links = Array.from(manual.matchAll(/<li><a href="#(\w+)">([^<]+)<\/a><\/li>/g), (m) => [m[1], m[2]]);
  assert.deepEqual(links, want);
  const ids = new Set(Array.from(manual.matchAll(/\sid="([\w-]+)"/g), (m) => m[1]));
  for (const m of manual.matchAll(/href="([^"]*)"/g)) {
    assert.ok(m[1].startsWith('#') && ids.has(m[1].slice(1)), `${m[1]} stays on the page`);
  }
  for (const sub of ['Hold to talk, or press to start and stop', 'Instant Capture', 'Starting with your Mac', 'Which script you get',
    'English words inside an Urdu or Hindi sentence', 'Right-to-left text in left-to-right apps', 'Numbers', 'Spoken punctuation',
    'This window', 'Why the labels say what they say', 'Custom words', 'Where the URL and key are kept', 'Voice notes to text',
    'Hear Orvane on a real voice', 'The one-tap retry', 'The diagnostic log', 'Mac permissions']) {
    assert.match(manual, new RegExp(`<h3( id="\\w+")?>${sub}</h3>`), sub);
  }
  assert.match(manual, /<h3 id="voicenotes">/);
  assert.match(manual, /<h3 id="samples">/);
  for (const urdu of ['آج موسم اچھا ہے', '3 کروڑ 50 لاکھ']) {
    assert.match(manual, new RegExp(`<p class="ur" lang="ur" dir="rtl">${urdu}</p>`));
  }
  for (const notice of ['Nothing was heard, check your mic', 'Microphone is muted, nothing heard', 'Mic level too low, nothing heard',
    'Only filler words, nothing inserted', 'Could not transcribe that', 'Orvane was in front, nothing inserted',
    'Not inserted, kept in recent dictations', 'Microphone did not start']) {
    assert.ok(manual.includes(`<td>“${notice}”</td>`), notice);
  }
});

test('manual.js picks the platform from the user agent, or leaves both', () => {
  const rows = [
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', 'mac'],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', 'mac'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'win'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', null],
  ];
  for (const [agent, want] of rows) {
    const attrs = new Map();
    const p = loadPage({ scripts: [] });
    p.ctx.navigator.userAgent = agent;
    p.ctx.document.documentElement = { setAttribute: (k, v) => attrs.set(k, v) };
    require('node:vm').runInContext(read('manual.js'), p.ctx);
    assert.equal(attrs.has('data-os') ? attrs.get('data-os') : null, want, agent);
    assert.ok(attrs.size <= 1, 'nothing else is set');
  }
});

test('the page script is joined from every file of its folder, each once', () => {
  const { DIR, moduleNames } = require('./support/script.js');
  const listed = moduleNames();
  const onDisk = fs.readdirSync(DIR).filter((f) => f.endsWith('.js')).sort();
  assert.deepEqual([...listed].sort(), onDisk);
  assert.equal(new Set(listed).size, listed.length);
  assert.deepEqual([listed[0], listed[listed.length - 1]], ['begin.js', 'end.js']);
});
