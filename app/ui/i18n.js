// Interface language of the settings page: texts by key with the English of
// the call site as the fallback, plural forms, and the document's language and
// direction. Numbers and dates are not formatted here: they follow the region.
(function (global) {
  'use strict';

  // Order of the language menus after Follow system; new languages go last.
  const LANGUAGES = Object.freeze([
    Object.freeze({ code: 'en', name: 'English' }),
    Object.freeze({ code: 'ar', name: 'العربية' }),
    Object.freeze({ code: 'es', name: 'Español' }),
    Object.freeze({ code: 'fr', name: 'Français' }),
  ]);
  const RIGHT_TO_LEFT = new Set(['ar']);
  // Accepted from the stored setting, offered in no menu.
  const EXTRA_CODES = new Set(['qps']);
  const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

  const hasOwn = (o, k) => o != null && Object.prototype.hasOwnProperty.call(o, k);

  let englishTexts = null; // null: not read yet; {} when it could not be read
  let activeTexts = {};
  let active = 'en';
  let picked = '';
  let mac = false;
  // The markup's own English, remembered at first sight so that a switch back
  // restores it for keys no file has.
  const markupTexts = new WeakMap();
  const markupAttrs = new WeakMap();

  function isOffered(code) {
    return LANGUAGES.some((l) => l.code === code);
  }

  function systemLanguage() {
    const nav = global.navigator || {};
    let list = nav.languages ? Array.from(nav.languages) : [];
    if (list.length === 0 && nav.language) list = [nav.language];
    const first = list.length ? String(list[0]) : 'en';
    const base = first.toLowerCase().split('-')[0];
    return isOffered(base) ? base : 'en';
  }

  function resolve(choice) {
    if (!choice) return systemLanguage();
    if (isOffered(choice) || EXTRA_CODES.has(choice)) return choice;
    return 'en';
  }

  function nameOf(code) {
    const entry = LANGUAGES.find((l) => l.code === code);
    return entry ? entry.name : code;
  }

  // Any failure reads as "no file"; nothing is raised to the page.
  async function readFile(code) {
    try {
      const answer = await global.fetch('i18n/' + code + '.json', { cache: 'no-store' });
      if (!answer || !answer.ok) return null;
      const text = await answer.text();
      let value;
      try {
        value = JSON.parse(text);
      } catch (e) {
        return null;
      }
      if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
      return value;
    } catch (e) {
      return null;
    }
  }

  function lookup(key) {
    if (hasOwn(activeTexts, key) && typeof activeTexts[key] === 'string') return activeTexts[key];
    if (hasOwn(englishTexts, key) && typeof englishTexts[key] === 'string') return englishTexts[key];
    return undefined;
  }

  function fill(text, vars) {
    if (vars == null) return text;
    return String(text).replace(PLACEHOLDER, (whole, name) => (hasOwn(vars, name) ? String(vars[name]) : whole));
  }

  function t(key, english, vars) {
    const found = lookup(key);
    return fill(found !== undefined ? found : (english == null ? key : english), vars);
  }

  function pluralCategory(n) {
    try {
      return new Intl.PluralRules(active === 'qps' ? 'en' : active).select(n);
    } catch (e) {
      return n === 1 ? 'one' : 'other';
    }
  }

  function tn(key, n, one, other, vars) {
    const values = Object.assign({ n: n }, vars || {});
    const category = pluralCategory(n);
    let found = lookup(key + '.' + category);
    if (found === undefined) found = lookup(key + (category === 'one' ? '.one' : '.other'));
    if (found === undefined) found = category === 'one' ? one : other;
    return fill(found, values);
  }

  function applyTexts(doc) {
    doc.querySelectorAll('[data-i18n]').forEach((el) => {
      if (!markupTexts.has(el)) markupTexts.set(el, el.textContent);
      const key = el.getAttribute('data-i18n');
      let text;
      if (mac && el.hasAttribute('data-mac')) {
        const found = lookup(key + '.mac');
        text = found !== undefined ? found : el.getAttribute('data-mac');
      } else {
        const found = lookup(key);
        text = found !== undefined ? found : markupTexts.get(el);
      }
      if (el.textContent !== text) el.textContent = text;
    });
  }

  function applyAttributes(doc) {
    doc.querySelectorAll('[data-i18n-attr]').forEach((el) => {
      let remembered = markupAttrs.get(el);
      if (!remembered) {
        remembered = new Map();
        markupAttrs.set(el, remembered);
      }
      for (const piece of el.getAttribute('data-i18n-attr').split(';')) {
        const colon = piece.indexOf(':');
        if (colon <= 0) continue;
        const name = piece.slice(0, colon).trim();
        const key = piece.slice(colon + 1).trim();
        if (!name) continue;
        if (!remembered.has(name)) {
          const now = el.getAttribute(name);
          remembered.set(name, now == null ? '' : now);
        }
        const found = lookup(key);
        el.setAttribute(name, found !== undefined ? found : remembered.get(name));
      }
    });
  }

  function apply() {
    const doc = global.document;
    if (!doc || typeof doc.querySelectorAll !== 'function') return;
    applyTexts(doc);
    applyAttributes(doc);
  }

  async function use(choice, opts) {
    if (opts && typeof opts.mac === 'boolean') mac = opts.mac;
    picked = choice ? String(choice) : '';
    let code = resolve(picked);
    if (englishTexts === null) englishTexts = (await readFile('en')) || {};
    if (code !== 'en') {
      const texts = await readFile(code);
      if (texts) {
        activeTexts = texts;
      } else {
        activeTexts = {};
        code = 'en';
      }
    } else {
      activeTexts = {};
    }
    active = code;
    const root = global.document && global.document.documentElement;
    if (root) {
      root.lang = code === 'qps' ? 'en' : code;
      root.dir = RIGHT_TO_LEFT.has(code) ? 'rtl' : 'ltr';
    }
    apply();
    return code;
  }

  global.I18N = Object.freeze({
    LANGUAGES: LANGUAGES,
    t: t,
    tn: tn,
    use: use,
    apply: apply,
    systemLanguage: systemLanguage,
    resolve: resolve,
    nameOf: nameOf,
    get active() { return active; },
    get picked() { return picked; },
    get rtl() { return RIGHT_TO_LEFT.has(active); },
  });
})(typeof window !== 'undefined' ? window : globalThis);
