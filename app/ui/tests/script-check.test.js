'use strict';

// The page script's static checks: it compiles, file by file and as built, and every name
// it uses is declared by one of its files or given by the browser.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DIR, moduleNames, pageScript } = require('./support/script.js');
const { syntaxErrors, lintTools, undeclaredNames } = require('./support/check.js');

// What the pages may use without declaring it: the language's globals and the two timers.
// Everything else of the browser is reached through `global`.
const ENVIRONMENT = new Set(['Array', 'Boolean', 'Date', 'Error', 'Intl', 'JSON', 'Map', 'Math', 'Number', 'Object',
  'Promise', 'RegExp', 'Set', 'String', 'Symbol', 'TypeError', 'WeakMap', 'WeakSet', 'Infinity', 'NaN', 'undefined',
  'encodeURIComponent', 'decodeURIComponent', 'isFinite', 'isNaN', 'parseFloat', 'parseInt',
  'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval']);

const sources = () => moduleNames().map((name) => ({ name, text: fs.readFileSync(path.join(DIR, name), 'utf8') }));
const join = (modules) => modules.map((m) => m.text).join('');

function tools() {
  const cache = process.env.XDG_CACHE_HOME || path.join(os.homedir(), '.cache');
  const dir = process.env.ORVANE_JS_LINT_DIR || path.join(cache, 'orvane-deps', 'js-lint', 'node_modules');
  assert.ok(fs.existsSync(path.join(dir, 'eslint-scope')), `the lint tools are not in ${dir}: run scripts/setup`);
  return lintTools(dir);
}

// A page script of four files, the middle two given.
function fixture(a, b) {
  return [
    { name: 'begin.js', text: "(function (global) {\n'use strict';\nconst shared = 1;\n" },
    { name: 'a.js', text: a },
    { name: 'b.js', text: b },
    { name: 'end.js', text: '})(globalThis);\n' },
  ];
}

test('the built page script and each of its files compile', () => {
  const modules = sources();
  const built = process.env.ORVANE_APP_SCRIPT ? fs.readFileSync(process.env.ORVANE_APP_SCRIPT, 'utf8') : pageScript();
  assert.equal(built, join(modules), 'the built app.js is its files joined in the order of modules.txt');
  assert.deepEqual(syntaxErrors(modules, built), []);
});

test('a syntax fault is reported against its file and line', () => {
  const good = 'function f() {\n  return shared;\n}\n';
  const rows = [
    ['an unclosed brace', good, 'function g() {\n  if (shared) {\n  return 2;\n}\n', /^b\.js:4: Unexpected token '\)' at the end of the file$/],
    ['a stray closing brace', 'const x = 1;\n}\n', good, /^a\.js:2: Unexpected token '}' at the end of the file$/],
    ['an unterminated string', good, "const s = 'open;\n", /^b\.js:1: Invalid or unexpected token$/],
    ['a name declared twice across files', 'const twice = 1;\n', 'let twice = 2;\n',
      /^b\.js:1: Identifier 'twice' has already been declared \(app\.js:\d+\)$/],
  ];
  for (const [what, a, b, want] of rows) {
    const modules = fixture(a, b);
    const errors = syntaxErrors(modules, join(modules));
    assert.equal(errors.length, 1, `${what}: ${errors.join('; ')}`);
    assert.match(errors[0], want, what);
  }
  const modules = fixture(good, good.replace('f()', 'g()'));
  assert.deepEqual(syntaxErrors(modules, join(modules)), [], 'sound files pass');
});

test('every name the page script uses is declared', () => {
  const modules = sources();
  assert.deepEqual(undeclaredNames(tools(), modules, join(modules), ENVIRONMENT), []);
});

test('the lint tells shared and environment names from undeclared ones', () => {
  const t = tools();
  const a = 'function helper() {\n  const inner = 2;\n  return inner;\n}\n';
  const rows = [
    ['a name of another file, the frame and the environment', 'const v = helper() + shared + Math.max(global.x, 1);\n', []],
    ['a misspelt shared name', 'function k() {\n  return sharred;\n}\n', ["b.js:2: 'sharred' is not defined"]],
    ['a name local to another file', 'const w = inner;\n', ["b.js:1: 'inner' is not defined"]],
    ['an assignment to an undeclared name', 'function set() {\n  leak = 1;\n}\n', ["b.js:2: 'leak' is not defined"]],
    ['a browser name not reached through global', 'document.title = "x";\n', ["b.js:1: 'document' is not defined"]],
  ];
  for (const [what, b, want] of rows) {
    const modules = fixture(a, b);
    assert.deepEqual(undeclaredNames(t, modules, join(modules), ENVIRONMENT), want, what);
  }
});
