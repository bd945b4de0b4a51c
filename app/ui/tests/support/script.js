// The page script as the build ships it: the files of ui/script joined in the
// order modules.txt gives (the same joining as script/join.cmake).
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const DIR = path.resolve(__dirname, '..', '..', 'script');

function moduleNames() {
  return fs.readFileSync(path.join(DIR, 'modules.txt'), 'utf8').split('\n')
    .map((l) => l.trim()).filter((l) => l !== '' && !l.startsWith('#'));
}

function pageScript() {
  return moduleNames().map((name) => fs.readFileSync(path.join(DIR, name), 'utf8')).join('');
}

module.exports = { DIR, moduleNames, pageScript };
