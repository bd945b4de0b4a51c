#!/usr/bin/env node
// Rewrites the derived language files from the pages: "en.json" from the
// English at each place of use, the pseudo-locale, and the translation record.
// Run after changing a page text or a translation:  node app/ui/tests/support/regen.js
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const s = require('./strings.js');

const { texts, problems } = s.extractEnglish();
if (problems.length) {
  console.error(problems.join('\n'));
  process.exit(1);
}
fs.writeFileSync(path.join(s.LANG_DIR, 'en.json'), s.pretty(texts));
fs.writeFileSync(path.join(s.LANG_DIR, 'qps.json'), s.pretty(s.pseudoFile(texts)));
const missing = Object.keys(s.EXTRA_PLURALS).filter((l) => !fs.existsSync(path.join(s.LANG_DIR, l + '.json')));
if (missing.length === 0) {
  const made = process.env.ORVANE_I18N_MADE || new Date().toISOString().replace(/\.\d+Z$/, 'Z');
  fs.writeFileSync(path.join(s.LANG_DIR, 'translation-provenance.json'), s.pretty(s.provenance(made)));
}
console.log(`${Object.keys(texts).length} keys`);
