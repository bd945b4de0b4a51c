// Small document helpers the cards share: lookup, showing, status lines, copying.

const $ = (id) => global.document.getElementById(id);

function show(el, visible) { if (el) el.classList.toggle('hidden', !visible); }
function isShown(el) { return !!el && !el.classList.contains('hidden'); }

function make(tag, cls, text) {
  const el = global.document.createElement(tag);
  if (cls) el.className = cls;
  if (text != null) el.textContent = text;
  return el;
}

// Marks an element that shows text from outside the page (files, the core's and the network's answers).
function outside(el) {
  el.setAttribute('data-outside', '');
  return el;
}

function setLang(el, lang) {
  if (lang) el.setAttribute('lang', lang);
  else el.removeAttribute('lang');
}

// A status span: invisible while empty, coloured by its kind.
function setMsg(el, text, kind, fade) {
  if (!el) return;
  const value = text == null ? '' : String(text);
  el.textContent = value;
  el.classList.remove('ok', 'err', 'warn', 'empty');
  if (!value) el.classList.add('empty');
  else if (kind) el.classList.add(kind);
  const old = state.fadeTimers.get(el);
  if (old) clearTimeout(old);
  if (fade && kind === 'ok' && value) {
    state.fadeTimers.set(el, setTimeout(() => { if (el.textContent === value) setMsg(el, ''); }, FADE_MS));
  }
}

function setLine(el, text, kind) {
  el.textContent = text || '';
  el.classList.remove('ok', 'warn', 'err');
  if (text && kind) el.classList.add(kind);
}

// An element whose text the script now owns: markup translation lets go of it.
function ownText(el, text) {
  el.removeAttribute('data-i18n');
  el.textContent = text;
}

function showStatus(text, kind) { setMsg($('footer-status'), text, kind, true); }

function markDirty() {
  $('save').disabled = false;
  setMsg($('footer-status'), '');
}

async function copyText(text) {
  try {
    if (global.navigator && global.navigator.clipboard && global.navigator.clipboard.writeText) {
      await global.navigator.clipboard.writeText(text);
      return true;
    }
  } catch (e) { /* fall back below */ }
  try {
    const area = make('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.className = 'offscreen';
    global.document.body.appendChild(area);
    area.select();
    const ok = global.document.execCommand('copy');
    area.remove();
    return !!ok;
  } catch (e) {
    return false;
  }
}

function urduSelect(sel) {
  let chosenUrdu = false;
  for (const opt of sel.options) {
    const urdu = opt.value === 'Urdu' || opt.getAttribute('data-lang') === 'Urdu';
    setLang(opt, urdu ? 'ur' : '');
    if (urdu && opt.selected) chosenUrdu = true;
  }
  setLang(sel, chosenUrdu ? 'ur' : '');
}

function urduSelectAll() {
  global.document.querySelectorAll('select.lang-select').forEach(urduSelect);
}
