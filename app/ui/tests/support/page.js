// Loads the page scripts into a fresh script context with a small stand-in for
// the browser parts they touch: navigator languages, fetch of the language
// files, and elements carrying the translation attributes.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI } = require('./strings.js');
const { pageScript } = require('./script.js');

class FakeElement {
  constructor(attrs, text) {
    this.attrs = new Map(Object.entries(attrs || {}));
    this.textContent = text == null ? '' : text;
  }
  getAttribute(name) { return this.attrs.has(name) ? this.attrs.get(name) : null; }
  setAttribute(name, value) { this.attrs.set(name, String(value)); }
  hasAttribute(name) { return this.attrs.has(name); }
  removeAttribute(name) { this.attrs.delete(name); }
}

function fakeDocument(elements) {
  return {
    documentElement: { lang: '', dir: '' },
    querySelectorAll(selector) {
      const m = /^\[([\w-]+)\]$/.exec(selector);
      if (!m) throw new Error('the fake document only knows [attribute] selectors: ' + selector);
      return elements.filter((e) => e.hasAttribute(m[1]));
    },
    getElementById() { return null; },
  };
}

function diskFiles(codes) {
  const out = {};
  for (const code of codes) out['i18n/' + code + '.json'] = fs.readFileSync(path.join(UI, 'i18n', code + '.json'), 'utf8');
  return out;
}

// files: url -> body text (a function body may throw to stand for a failed request).
function loadPage(options = {}) {
  const files = options.files || {};
  const fetches = [];
  const ctx = {
    navigator: { languages: options.languages || [], language: options.language || '' },
    document: fakeDocument(options.elements || []),
    console: console,
    async fetch(url, opts) {
      fetches.push({ url: url, opts: opts });
      if (!Object.prototype.hasOwnProperty.call(files, url)) return { ok: false, status: 404, text: async () => '' };
      const body = files[url];
      if (typeof body === 'function') return body();
      return { ok: true, status: 200, text: async () => body };
    },
  };
  ctx.window = ctx;
  vm.createContext(ctx);
  for (const file of options.scripts || ['i18n.js', 'app.js']) {
    const text = file === 'app.js' ? pageScript() : fs.readFileSync(path.join(UI, file), 'utf8');
    vm.runInContext(text, ctx, { filename: file });
  }
  return { ctx: ctx, I18N: ctx.I18N, UI: ctx.OrvaneUI, doc: ctx.document, fetches: fetches };
}

// Values made in the page's context carry its prototypes; compare them as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));

module.exports = { FakeElement, loadPage, diskFiles, plain };
