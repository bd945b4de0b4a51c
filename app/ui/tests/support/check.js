// Static checks of the page script: its syntax, joined and file by file, and the names its
// files use without declaring them. The files are pieces of one function body (begin.js opens
// it, end.js closes it), so each piece is checked inside that same frame and an error is
// reported against the file it is in, never against the joined text.
'use strict';

const path = require('node:path');
const vm = require('node:vm');

// The frame begin.js and end.js give every other file: a strict function of `global`.
const OPEN = "(function (global) {\n'use strict';\n";
const CLOSE = '\n});\n';
const OPEN_LINES = OPEN.split('\n').length - 1;

// A compile error's line, from the "file:line" first line V8 gives its stack.
function errorLine(err, filename) {
  const m = new RegExp('^' + filename.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + ':(\\d+)').exec(String(err.stack));
  return m ? Number(m[1]) : null;
}

function compileError(text, filename) {
  try {
    new vm.Script(text, { filename });
    return null;
  } catch (err) {
    if (!(err instanceof SyntaxError) && err.name !== 'SyntaxError') throw err;
    return { line: errorLine(err, filename), message: err.message };
  }
}

// The file and line of a line of the joined text.
function locate(modules, joinedLine) {
  let first = 1;
  for (const m of modules) {
    const lines = m.text.split('\n').length - 1;
    if (joinedLine < first + Math.max(lines, 1)) return { name: m.name, line: joinedLine - first + 1 };
    first += lines;
  }
  const last = modules[modules.length - 1];
  return { name: last.name, line: last.text.split('\n').length };
}

// modules: [{name, text}] in joined order; joined: the built script (their concatenation).
// Returns "file:line: message" strings, empty when everything compiles.
function syntaxErrors(modules, joined) {
  const errors = [];
  for (const m of modules.slice(1, -1)) {
    const e = compileError(OPEN + m.text + CLOSE, m.name);
    if (!e) continue;
    // A fault found only in the closing frame is something the file left open.
    const last = Math.max(1, m.text.replace(/\n$/, '').split('\n').length);
    const line = e.line == null ? last : e.line - OPEN_LINES;
    errors.push(line > last ? `${m.name}:${last}: ${e.message} at the end of the file` : `${m.name}:${line}: ${e.message}`);
  }
  const whole = compileError(joined, 'app.js');
  if (whole && errors.length === 0) {
    // Every piece compiles alone, so the fault is in the frame or where pieces meet.
    const at = whole.line == null ? null : locate(modules, whole.line);
    errors.push(at ? `${at.name}:${at.line}: ${whole.message} (app.js:${whole.line})` : `app.js: ${whole.message}`);
  }
  return errors;
}

function lintTools(dir) {
  const req = (name) => require(path.join(dir, name));
  return { acorn: req('acorn'), scope: req('eslint-scope') };
}

function parse(tools, text) {
  return tools.acorn.parse(text, { ecmaVersion: 2022, sourceType: 'script', locations: true, ranges: true });
}

// The names the pieces share: everything declared at the top of the function body.
function sharedNames(tools, joined) {
  const ast = parse(tools, joined);
  const manager = tools.scope.analyze(ast, { ecmaVersion: 2022, sourceType: 'script' });
  const body = manager.globalScope.childScopes.find((s) => s.type === 'function');
  if (!body) throw new Error('the page script is not one function');
  return new Set(body.variables.map((v) => v.name));
}

// The names each piece uses that no piece declares and the environment does not give.
// environment: the browser's and the language's own globals the pages may use.
function undeclaredNames(tools, modules, joined, environment) {
  const shared = sharedNames(tools, joined);
  const errors = [];
  for (const m of modules.slice(1, -1)) {
    const ast = parse(tools, OPEN + m.text + CLOSE);
    const manager = tools.scope.analyze(ast, { ecmaVersion: 2022, sourceType: 'script' });
    const seen = new Set();
    for (const ref of manager.globalScope.through) {
      const name = ref.identifier.name;
      if (shared.has(name) || environment.has(name) || seen.has(name)) continue;
      seen.add(name);
      errors.push(`${m.name}:${ref.identifier.loc.start.line - OPEN_LINES}: '${name}' is not defined`);
    }
  }
  return errors;
}

module.exports = { syntaxErrors, lintTools, undeclaredNames, sharedNames };
