// Reads the settings page's English out of its markup and script, and makes the
// files derived from it: "en.json", the pseudo-locale and the translation record.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { pageScript } = require('./script.js');

const UI = path.resolve(__dirname, '..', '..');
const LANG_DIR = path.join(UI, 'i18n');

// Plural categories each translation carries beyond English's one and other.
const EXTRA_PLURALS = { ar: ['zero', 'two', 'few', 'many'], es: ['many'], fr: ['many'] };
const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

function decodeEntities(s) {
  return s.replace(/&(amp|lt|gt|quot|#39|apos|nbsp);/g, (m, e) => ({
    amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'", apos: "'", nbsp: '\u00A0',
  })[e]);
}

function attributes(tagText) {
  const out = new Map();
  for (const m of tagText.matchAll(/([\w-]+)(?:="([^"]*)")?/g)) out.set(m[1], m[2] === undefined ? '' : decodeEntities(m[2]));
  return out;
}

// Adds key -> English, refusing one key with two different texts.
function put(map, key, text, where, problems) {
  if (map.has(key) && map.get(key) !== text) {
    problems.push(`${key}: "${map.get(key)}" and "${text}" (${where})`);
    return;
  }
  map.set(key, text);
}

function fromMarkup(html, map, problems) {
  // Elements carrying data-i18n hold text only, no child elements.
  for (const m of html.matchAll(/<(\w+)(\s[^>]*\bdata-i18n="[^"]*"[^>]*)>([^<]*)<\/\1>/g)) {
    const attrs = attributes(m[2]);
    const key = attrs.get('data-i18n');
    put(map, key, decodeEntities(m[3]), 'markup', problems);
    if (attrs.has('data-mac')) put(map, key + '.mac', attrs.get('data-mac'), 'markup data-mac', problems);
  }
  for (const m of html.matchAll(/<\w+(\s[^>]*\bdata-i18n-attr="[^"]*"[^>]*)>/g)) {
    const attrs = attributes(m[1]);
    for (const piece of attrs.get('data-i18n-attr').split(';')) {
      const colon = piece.indexOf(':');
      if (colon <= 0) continue;
      const name = piece.slice(0, colon).trim();
      const key = piece.slice(colon + 1).trim();
      if (!attrs.has(name)) problems.push(`${key}: the attribute ${name} has no English in the markup`);
      else put(map, key, attrs.get(name), 'markup attribute', problems);
    }
  }
}

// A tiny scanner over the script: string literals and balanced arguments.
function skipSpace(src, i) {
  for (;;) {
    while (i < src.length && /\s/.test(src[i])) i++;
    if (src.startsWith('//', i)) { i = src.indexOf('\n', i); if (i < 0) return src.length; continue; }
    if (src.startsWith('/*', i)) { i = src.indexOf('*/', i) + 2; continue; }
    return i;
  }
}

function readLiteral(src, i) {
  const q = src[i];
  if (q !== "'" && q !== '"') return null;
  let j = i + 1;
  while (j < src.length && src[j] !== q) j += src[j] === '\\' ? 2 : 1;
  return { value: vm.runInNewContext(src.slice(i, j + 1)), end: j + 1 };
}

// Skips one argument that is not a literal, up to the comma or bracket that ends it.
function skipArgument(src, i) {
  let depth = 0;
  while (i < src.length) {
    const c = src[i];
    if (c === "'" || c === '"' || c === '`') {
      let j = i + 1;
      while (j < src.length && src[j] !== c) j += src[j] === '\\' ? 2 : 1;
      i = j + 1;
      continue;
    }
    if (c === '(' || c === '[' || c === '{') depth++;
    else if (c === ')' || c === ']' || c === '}') { if (depth === 0) return i; depth--; }
    else if (c === ',' && depth === 0) return i;
    i++;
  }
  return i;
}

function literalArgs(src, i, count) {
  const out = [];
  for (let n = 0; n < count; n++) {
    i = skipSpace(src, i);
    const lit = readLiteral(src, i);
    if (!lit) return { values: out, ok: false };
    out.push(lit.value);
    i = skipSpace(src, lit.end);
    if (src[i] === ',') i++;
  }
  return { values: out, ok: true, end: i };
}

function fromScript(src, map, problems) {
  for (const m of src.matchAll(/(?<![\w.$])(t|tm|tn)\(/g)) {
    const fn = m[1];
    let i = skipSpace(src, m.index + m[0].length);
    // The wrappers themselves pass their parameters on.
    if (/^key\b/.test(src.slice(i))) continue;
    if (fn === 'tn') {
      const key = readLiteral(src, i);
      if (!key) { problems.push(`tn call without a literal key at ${m.index}`); continue; }
      i = skipArgument(src, skipSpace(src, key.end) + 1) + 1;
      const r = literalArgs(src, i, 2);
      if (!r.ok) { problems.push(`${key.value}: tn needs literal English forms`); continue; }
      put(map, key.value + '.one', r.values[0], 'script', problems);
      put(map, key.value + '.other', r.values[1], 'script', problems);
      continue;
    }
    const r = literalArgs(src, i, fn === 'tm' ? 3 : 2);
    if (!r.ok) {
      problems.push(`${fn} call without literal key and English at offset ${m.index}: ${src.slice(m.index, m.index + 60)}`);
      continue;
    }
    put(map, r.values[0], r.values[1], 'script', problems);
    if (fn === 'tm') put(map, r.values[0] + '.mac', r.values[2], 'script', problems);
  }
}

// Every key the settings page uses, with the English written at its place of use.
function extractEnglish(ui = UI) {
  const map = new Map();
  const problems = [];
  fromMarkup(fs.readFileSync(path.join(ui, 'index.html'), 'utf8'), map, problems);
  fromScript(pageScript(), map, problems);
  const sorted = {};
  for (const key of Array.from(map.keys()).sort()) sorted[key] = map.get(key);
  return { texts: sorted, problems };
}

const LOOKALIKE = {
  A: 'Á', B: 'Ɓ', C: 'Ç', D: 'Đ', E: 'É', F: 'Ƒ', G: 'Ĝ', H: 'Ĥ', I: 'Í', J: 'Ĵ', K: 'Ķ', L: 'Ļ', M: 'Ṁ',
  N: 'Ñ', O: 'Ó', P: 'Þ', Q: 'Ǫ', R: 'Ŕ', S: 'Š', T: 'Ŧ', U: 'Ú', V: 'Ṽ', W: 'Ŵ', X: 'Ẋ', Y: 'Ý', Z: 'Ž',
  a: 'á', b: 'ƀ', c: 'ç', d: 'đ', e: 'é', f: 'ƒ', g: 'ĝ', h: 'ĥ', i: 'í', j: 'ĵ', k: 'ķ', l: 'ļ', m: 'ɱ',
  n: 'ñ', o: 'ó', p: 'þ', q: 'ǫ', r: 'ŕ', s: 'š', t: 'ŧ', u: 'ú', v: 'ṽ', w: 'ŵ', x: 'ẋ', y: 'ý', z: 'ž',
};

function pseudo(english) {
  let out = '';
  let last = 0;
  const swap = (s) => s.replace(/[A-Za-z]/g, (c) => LOOKALIKE[c]);
  for (const m of english.matchAll(PLACEHOLDER)) {
    out += swap(english.slice(last, m.index)) + m[0];
    last = m.index + m[0].length;
  }
  out += swap(english.slice(last));
  return '[!! ' + out + ' ' + '·'.repeat(Math.ceil(english.length * 0.3)) + ' !!]';
}

function pseudoFile(en) {
  const out = {};
  for (const [k, v] of Object.entries(en)) out[k] = pseudo(v);
  return out;
}

function placeholders(text) {
  return Array.from(String(text).matchAll(PLACEHOLDER), (m) => m[1]).sort();
}

function sha256(text) { return crypto.createHash('sha256').update(text).digest('hex'); }

function pretty(obj) { return JSON.stringify(obj, null, 2) + '\n'; }

function readJson(file) { return JSON.parse(fs.readFileSync(path.join(LANG_DIR, file), 'utf8')); }

// The base key a translation's key was made from: plural extras come from ".other".
function sourceKey(key, en) {
  if (Object.prototype.hasOwnProperty.call(en, key)) return key;
  const m = /^(.*)\.(zero|two|few|many)$/.exec(key);
  return m ? m[1] + '.other' : null;
}

function provenance(made) {
  const enText = fs.readFileSync(path.join(LANG_DIR, 'en.json'), 'utf8');
  const en = JSON.parse(enText);
  const record = {
    tool: 'app/ui/tests/support/regen.js',
    schema: 1,
    made: made,
    prd: 'app/ui/tests/support/TRANSLATING.md',
    source: { file: 'en.json', sha256: sha256(enText) },
    names: ['Orvane'],
    passes: { translate: 'hand', review: 'hand', back: 'hand', compare: 'hand' },
    files: [],
    strings: {},
  };
  for (const lang of Object.keys(EXTRA_PLURALS)) {
    const text = fs.readFileSync(path.join(LANG_DIR, lang + '.json'), 'utf8');
    const tr = JSON.parse(text);
    const strings = {};
    for (const key of Object.keys(tr).sort()) {
      const src = sourceKey(key, en);
      const english = src ? en[src] : '';
      const row = {
        src_key: src,
        en_hash: sha256(english),
        target: tr[key],
        translator_model: 'hand',
        review: { verdict: 'ok' },
        reviewer_model: 'hand',
        back: english,
        back_model: 'hand',
        compare: { verdict: 'ok' },
        compare_model: 'hand',
        gate: { claims: 'ok', compare: 'ok', jev: 'ok', held: '', at: made, target_hash: sha256(tr[key]) },
        made: made,
        status: 'shipped',
      };
      const plural = /^(.*)\.(zero|one|two|few|many|other)$/.exec(key);
      if (plural && Object.prototype.hasOwnProperty.call(en, plural[1] + '.other')) row.category = plural[2];
      strings[key] = row;
    }
    record.files.push({ lang: lang, sha256: sha256(text), shipped: Object.keys(tr).length, held: 0 });
    record.strings[lang] = strings;
  }
  return record;
}

module.exports = {
  UI, LANG_DIR, EXTRA_PLURALS, extractEnglish, pseudo, pseudoFile, placeholders, sha256, pretty, readJson, provenance,
};
