// The settings page and first-run guide. It reaches the core only through the
// shell's command call and event subscription; everything it shows is drawn
// from command answers and events. Pure helpers are gathered on OrvaneUI so
// they can be checked without a web view.
(function (global) {
  'use strict';

  const I18N = global.I18N;
  const t = (key, english, vars) => I18N.t(key, english, vars);
  const tn = (key, n, one, other, vars) => I18N.tn(key, n, one, other, vars);

  // ---------------------------------------------------------------- constants

  const LANGS = ['English', 'Spanish', 'French', 'Arabic', 'Hindi', 'Urdu'];
  const OWN_NAMES = { Spanish: 'Español', French: 'Français', Arabic: 'العربية', Hindi: 'हिन्दी', Urdu: 'اردو' };
  const CODE_NAMES = { en: 'English', es: 'Spanish', fr: 'French', ar: 'Arabic', hi: 'Hindi', ur: 'Urdu' };
  // Letters of Urdu that Arabic does not use.
  const URDU_LETTERS = /[\u0679\u0688\u0691\u06A9\u06AF\u06BA\u06BE\u06C1\u06CC\u06D2\u06D3]/;
  // Physical key to virtual-key code; only modifiers, so a chord never fires while typing.
  const CODE_TO_VK = {
    ControlLeft: 0xA2, ControlRight: 0xA3, AltLeft: 0xA4, AltRight: 0xA5,
    ShiftLeft: 0xA0, ShiftRight: 0xA1, MetaLeft: 0x5B, MetaRight: 0x5C, CapsLock: 0x14,
  };
  const ACCEPTED_VK = new Set([0x10, 0x11, 0x12, 0x5B, 0x5C, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x14, 0x86]);
  const SHIFT_VK = new Set([0x10, 0xA0, 0xA1]);
  const ALT_VK = new Set([0x12, 0xA4, 0xA5]);
  const PILL_SIZES = ['150', '125', '100', '75', '50'];
  const STATUS_POLL_MS = 2000;
  const PERM_POLL_MS = 1000;
  const FADE_MS = 1800;
  const RESTART_GRACE_MS = 8000;
  const HISTORY_CUT = 90;

  // ---------------------------------------------------------- pure helpers

  let isMac = false;
  let region = '';
  let platformNames = new Map();

  // A sentence with a Mac wording of its own: the key plus ".mac" on a Mac.
  function tm(key, english, englishMac, vars) {
    return isMac ? t(key + '.mac', englishMac, vars) : t(key, english, vars);
  }

  function langName(english) {
    switch (english) {
      case 'English': return t('langname.english', 'English');
      case 'Spanish': return t('langname.spanish', 'Spanish');
      case 'French': return t('langname.french', 'French');
      case 'Arabic': return t('langname.arabic', 'Arabic');
      case 'Hindi': return t('langname.hindi', 'Hindi');
      case 'Urdu': return t('langname.urdu', 'Urdu');
      default: return english;
    }
  }

  // A language code's name in the interface language; unknown codes unchanged.
  function codeLangName(code) {
    return Object.prototype.hasOwnProperty.call(CODE_NAMES, code) ? langName(CODE_NAMES[code]) : code;
  }

  function pickerLabel(english) {
    const own = OWN_NAMES[english];
    const ui = langName(english);
    if (!own) return ui;
    return own === ui ? own : own + ' · ' + ui;
  }

  function andList(items) {
    const list = (items || []).filter((x) => x != null && x !== '');
    if (list.length === 0) return '';
    if (list.length === 1) return String(list[0]);
    const init = list.slice(0, -1).join(t('list.comma', ', '));
    return t('list.and', '{a} and {b}', { a: init, b: list[list.length - 1] });
  }

  function quoteFor(lang, text) {
    const two = String(lang || '').slice(0, 2).toLowerCase();
    if (two === 'fr') return '«\u00A0' + text + '\u00A0»';
    if (two === 'ar' || two === 'es') return '«' + text + '»';
    return '“' + text + '”';
  }

  function quoted(text) {
    const root = global.document && global.document.documentElement;
    return quoteFor(root && root.lang ? root.lang : I18N.active, text);
  }

  function thisMachine() { return tm('machine.this', 'this PC', 'this Mac'); }

  function credStore() {
    return isMac ? t('cred.mac', "your Mac's Keychain") : t('cred.win', 'Windows Credential Manager');
  }

  // "ur" for Urdu text: by the pill's language label when there is one, else by its letters.
  function urduLang(text, code) {
    if (code === 'UR') return 'ur';
    if (code && code !== 'AUTO') return '';
    return URDU_LETTERS.test(String(text || '')) ? 'ur' : '';
  }

  function regionTag(r) { return String(r || '').replace(/_/g, '-'); }

  function numberFormat(digits, tag) {
    const options = { minimumFractionDigits: digits, maximumFractionDigits: digits, useGrouping: false, numberingSystem: 'latn' };
    try {
      return new Intl.NumberFormat(tag || undefined, options);
    } catch (e) {
      return new Intl.NumberFormat(undefined, options);
    }
  }

  function formatSize(bytes, tag) {
    const n = Number(bytes) || 0;
    if (n >= 1e9) return numberFormat(2, tag).format(n / 1e9) + ' GB';
    return numberFormat(0, tag).format(Math.round(n / 1e6)) + ' MB';
  }

  function MB(bytes) { return formatSize(bytes, regionTag(region)); }

  function formatDate(unixSecs, tag) {
    const options = { dateStyle: 'medium', timeStyle: 'short', numberingSystem: 'latn' };
    let f;
    try {
      f = new Intl.DateTimeFormat(tag || undefined, options);
    } catch (e) {
      f = new Intl.DateTimeFormat(undefined, options);
    }
    return f.format(new Date(Number(unixSecs) * 1000));
  }

  function vkLabel(code) {
    if (platformNames.has(code)) return platformNames.get(code);
    switch (code) {
      case 0x10: return t('key.shift', 'Shift');
      case 0x11: return t('key.ctrl', 'Ctrl');
      case 0x12: return t('key.alt', 'Alt');
      case 0xA0: return t('key.shift_left', 'Left Shift');
      case 0xA1: return t('key.shift_right', 'Right Shift');
      case 0xA2: return t('key.ctrl_left', 'Left Ctrl');
      case 0xA3: return t('key.ctrl_right', 'Right Ctrl');
      case 0xA4: return t('key.alt_left', 'Left Alt');
      case 0xA5: return t('key.alt_right', 'Right Alt');
      case 0x5B: return t('key.win_left', 'Left Windows');
      case 0x5C: return t('key.win_right', 'Right Windows');
      case 0x14: return t('key.caps', 'Caps Lock');
      case 0x86: return 'F23';
      default: return t('key.unknown', 'key 0x{hex}', { hex: Number(code).toString(16).toUpperCase() });
    }
  }

  function chordKeys(hotkey) {
    if (!hotkey) return [];
    return [hotkey.vk, hotkey.vk2].filter((k) => k != null).map(Number);
  }

  function chordText(keys) { return keys.map(vkLabel).join(' + '); }

  // What a key press does to a running capture: 'cancel', 'add' or 'ignore'.
  function captureKeyDown(captured, code, key) {
    if (code === 'Escape' || key === 'Escape') return 'cancel';
    const vk = CODE_TO_VK[code];
    if (vk == null || !ACCEPTED_VK.has(vk) || captured.includes(vk)) return 'ignore';
    return captured.length < 2 ? 'add' : 'ignore';
  }

  // A release commits once anything is captured.
  function captureKeyUp(captured) { return captured.length > 0 ? 'commit' : 'ignore'; }

  function hotkeyWarning(keys) {
    if (keys.some((k) => SHIFT_VK.has(k))) {
      return tm('hk.warn.shift', 'Shift is used to dictate in your other language.', 'Shift is used to dictate in your other language.');
    }
    if (!isMac && keys.some((k) => ALT_VK.has(k))) {
      return t('hk.warn.alt', 'Alt opens menus in many apps, so holding it can get in the way. It still works.');
    }
    return t('hk.save_to_apply', 'Press Save to apply. This takes effect immediately, no restart.');
  }

  function pillNote(shows, scale) {
    const parts = [];
    if (shows === 'wave') parts.push(t('app.pill_note.wave', 'The language is not shown, so nothing says which language a dictation is being transcribed as at the moment you press.'));
    if (shows === 'language') parts.push(t('app.pill_note.language', 'The sound level is not shown, so nothing says the microphone is hearing you.'));
    if (shows === 'hidden') parts.push(t('app.pill_note.hidden', 'Nothing appears while you dictate. Messages about a dictation that produced nothing still appear, at the normal size.'));
    if ((shows === 'both' || shows === 'language') && Number(scale) < 100) {
      parts.push(t('app.pill_note.small', 'At this size the pill shows the sound level instead of the language label, if the label would be too small to read on your display.'));
    }
    return parts.join(' ');
  }

  // The size entries: the fixed ones, plus the stored size when none matches.
  function pillSizeExtra(scale) {
    const s = String(scale);
    return PILL_SIZES.includes(s) ? null : { value: s, label: s + '%' };
  }

  function autostartView(state, wish) {
    const s = String(state || 'unavailable');
    const view = {
      hidden: s === 'unavailable',
      checked: s === 'on' || s === 'policy-on',
      disabled: s.startsWith('policy') || s === 'off-task-manager',
      note: '',
    };
    if (s === 'on') {
      view.note = tm('as.note.on',
        'On. Orvane opens in the system tray each time you sign in, so the hotkey works straight away. This applies now; there is nothing to save.',
        'On. Orvane opens in the menu bar each time you log in, so the hotkey works straight away. This applies now; there is nothing to save.');
    } else if (s === 'off') {
      view.note = t('as.note.off', 'Off. After a restart the hotkey does nothing until you open Orvane yourself. This applies now; there is nothing to save.');
    } else if (s === 'off-task-manager') {
      view.note = isMac
        ? t('as.note.loginitems', 'macOS needs your approval first. Open System Settings, choose General, then Login Items, and switch Orvane on. Reopen this window to see the change.')
        : t('as.note.taskmgr', "Windows has this switched off in Task Manager's startup list. Switch Orvane on there, then reopen this window to see the change.");
    } else if (s.startsWith('policy')) {
      view.note = t('as.note.policy', "Your organisation's settings decide this, so it cannot be changed here.");
    }
    if (wish != null && !view.hidden && view.checked !== wish) {
      view.note = t('as.refused', 'macOS did not make that change.') + ' ' + view.note;
    }
    return view;
  }

  // What a click on the status line does, by its fix word.
  function fixAction(fix) {
    switch (fix) {
      case 'download_model':
      case 'change_model': return { section: 'model' };
      case 'allow_microphone': return { kind: 'microphone' };
      case 'turn_on_typing': return { kind: 'accessibility' };
      case 'allow_hotkey': return { kind: 'input_monitoring' };
      default: return null;
    }
  }

  // What a save outcome shows on the frame.
  function outcomeView(o, holdsAdvice) {
    if (o && o.restart_requested) {
      return { restart: true, footer: t('save.restarting', 'Restarting') };
    }
    const needs = !!(o && o.needs_restart);
    let footer;
    if (needs) footer = t('save.restart', 'Saved. Restart to apply');
    else if (o && o.applied_live) footer = t('save.live', 'Saved and applied');
    else footer = t('save.done', 'Saved');
    return { restart: false, notice: needs, warning: holdsAdvice ? null : ((o && o.warning) || null), footer: footer };
  }

  // The line a model change leaves in its place; file null means Auto.
  function selectReport(o, file, modelNow) {
    const what = file == null ? t('model.auto_short', 'Auto') : file;
    if (o.restart_requested) {
      return {
        text: file == null
          ? t('sel.restarting_auto', 'Restarting Orvane to load the model Auto picks.')
          : t('sel.restarting_file', 'Restarting Orvane to load {file}.', { file: file }),
        kind: 'ok', then: 'restart',
      };
    }
    if (o.needs_restart) {
      return { text: t('sel.needs_restart', '{what} is selected. Orvane loads its speech model when it starts, so restart to use it.', { what: what }), kind: 'ok', then: 'offer' };
    }
    const declined = file == null ? !!modelNow : modelNow !== file;
    if (declined) {
      return {
        text: file == null
          ? t('sel.kept', 'Kept the model Orvane is using.')
          : t('sel.kept_chosen', 'Orvane keeps using its current model until it restarts. The model you chose stays downloaded: choose {use} on it whenever you want to switch.', { use: quoted(t('mm.use', 'Use this model')) }),
        kind: '', then: null,
      };
    }
    if (o.applied_live) return { text: t('sel.live', '{what} is selected, and nothing needs to restart.', { what: what }), kind: 'ok', then: null };
    return { text: t('sel.loading', '{what} is selected and loading now. Dictation starts as soon as it is ready.', { what: what }), kind: 'ok', then: null };
  }

  function progressText(rec) {
    const p = rec && rec.last;
    if (!p) return t('dl.starting', 'Starting the download of {file} ({size})…', { file: rec.file, size: MB(rec.bytes) });
    if (p.percent != null) {
      return t('dl.progress', '{done} of {total} · {pct}%', { done: MB(p.downloaded), total: MB(p.total), pct: Math.round(p.percent) });
    }
    return t('dl.bytes', '{done} downloaded', { done: MB(p.downloaded) });
  }

  function barWidth(rec) {
    const p = rec && rec.last;
    return (p && p.percent != null ? Number(p.percent).toFixed(1) : '0') + '%';
  }

  function fileStateTag(row) {
    if (row.bundled && row.integrity !== 'Ok') return { text: t('mm.tag.included', 'Included with the app'), kind: 'good' };
    switch (row.integrity) {
      case 'Ok': return { text: t('mm.tag.ok', 'Downloaded'), kind: 'good' };
      case 'Missing': return { text: t('mm.tag.missing', 'Not downloaded'), kind: '' };
      case 'Partial': return { text: t('mm.tag.partial', 'Part-downloaded'), kind: 'err' };
      default: return { text: t('mm.tag.corrupt', 'Corrupted'), kind: 'err' };
    }
  }

  function fitTag(fit) {
    const here = thisMachine();
    switch (fit) {
      case 'needs-gpu':
      case 'slow-here': return t('mm.fit.slow', 'Slow on {here}', { here: here });
      case 'too-big': return t('mm.fit.big', 'Too big for {here}', { here: here });
      case 'wrong-language': return t('mm.fit.language', 'Not for your languages');
      default: return t('mm.fit.other', 'Not picked by Auto here');
    }
  }

  // The first-run step to show after a model-status answer.
  function chooseStep(s) {
    if (!s.chosen) return s.ready ? 3 : 1;
    if (s.ready && !s.wasReady && s.step === 2) return 3;
    if (!s.ready && s.step > 2) return 2;
    return s.step;
  }

  // The try-it result line for one "try-it-result" payload.
  function tryResultView(p, primary, secondary, keys) {
    const text = (p && p.text) || '';
    if (text) {
      return {
        kind: 'ok',
        text: secondary
          ? t('fr.try.second', 'That was {primary}. Now hold Shift with {keys} and say something else. That one comes back in {secondary}.', { primary: primary, keys: keys, secondary: secondary })
          : t('fr.try.single', 'That was {primary}. Add a second language in settings whenever you want one on Shift.', { primary: primary }),
      };
    }
    if (!p || !p.notice) return { kind: 'warn', text: t('fr.try.nothing', 'Nothing came back. Say a few words, a little louder.') };
    if (p.no_speech) {
      return { kind: 'warn', text: String(p.notice).replace(/[.\u06D4\s]+$/u, '') + '. ' + t('fr.try.louder', 'Say a few words, a little louder.') };
    }
    return { kind: 'warn', text: String(p.notice) };
  }

  function langNote(primary, secondary) {
    const others = [primary, secondary].filter((l) => l && l !== 'English').map(langName);
    if (others.length === 0) return t('fr.lang_note.english', 'English only, so Orvane can use a smaller and faster model.');
    return tn('fr.lang_note.multi', others.length,
      '{langs} needs a multilingual model, which is a larger download than the English-only one. That is what step 2 recommends.',
      '{langs} need a multilingual model, which is a larger download than the English-only one. That is what step 2 recommends.',
      { langs: andList(others) });
  }

  // A history text cut to what the row shows (UTF-16 units, as the web view counts).
  function cutText(text, limit) {
    const s = String(text || '');
    const n = limit == null ? HISTORY_CUT : limit;
    return s.length > n ? s.slice(0, n) + '…' : s;
  }

  function parseHeard(text) {
    return String(text || '').split(',').map((s) => s.trim()).filter((s) => s !== '');
  }

  function baseName(path) {
    const parts = String(path || '').split(/[/\\]/);
    return parts[parts.length - 1] || String(path || '');
  }

  // A translated "Label: {text}" template cut just before {text}, so a
  // translation keeps its own word order.
  function labelBefore(template) {
    const at = template.indexOf('{text}');
    return (at < 0 ? template : template.slice(0, at)).trim();
  }

  function langOptions(exclude) { return LANGS.filter((l) => l !== exclude); }

  // ------------------------------------------------------------ the channel

  function shell() { return global.appShell; }

  function call(cmd, args) {
    const s = shell();
    if (!s || typeof s.invoke !== 'function') return Promise.reject('the window shell is not available');
    return s.invoke(cmd, args || {});
  }

  function errText(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  function on(event, handler) {
    const s = shell();
    if (!s || typeof s.listen !== 'function') return;
    Promise.resolve(s.listen(event, (e) => handler(e && typeof e === 'object' && 'payload' in e ? e.payload : e))).catch(() => {});
  }

  const FILE_DROP_EVENT = 'shell:file-drop';

  // ------------------------------------------------------------ page state

  let current = null;
  let section = 'languages';
  let appInfo = null;
  let i18nReady = false;
  let statusFix = null;
  let pollStarted = false;

  let firstRunActive = false;
  let frStep = 1;
  let frStepChosen = false;
  let frModelReady = false;
  let frHotkeyProven = false;
  let frPermsMissing = 0;
  const frPermAsked = new Set();
  let frPermTimer = null;
  let frPermShape = '';
  let frRetry = false;
  let hkStepRun = 0;

  const downloads = new Map();
  let advice = null;
  let lastWarning = null;
  let GUIDE = null;
  let PLACES = null;
  let listOpen = false;

  let dictEntries = [];

  let capturing = false;
  let captured = [];
  let captureBtn = null;
  let captureIdleLabel = '';
  let autostartState = 'unavailable';

  const lastEndpoint = { byo: null, stt: null };

  let historyEntries = [];
  let historyOpen = false;
  let vnBusy = false;
  let vnWritten = false;
  const st = { on: false, code: '', sentences: [], i: 0, matched: 0, total: 0 };
  let noticesText = null;
  let noticesOpen = false;
  let clipPlayer = null;
  let disarmed = false;

  // ---------------------------------------------------------- DOM helpers

  const $ = (id) => global.document.getElementById(id);

  function show(el, visible) { if (el) el.classList.toggle('hidden', !visible); }
  function isShown(el) { return !!el && !el.classList.contains('hidden'); }

  function make(tag, cls, text) {
    const el = global.document.createElement(tag);
    if (cls) el.className = cls;
    if (text != null) el.textContent = text;
    return el;
  }

  function setLang(el, lang) {
    if (lang) el.setAttribute('lang', lang);
    else el.removeAttribute('lang');
  }

  const fadeTimers = new WeakMap();

  // A status span: invisible while empty, coloured by its kind.
  function setMsg(el, text, kind, fade) {
    if (!el) return;
    const value = text == null ? '' : String(text);
    el.textContent = value;
    el.classList.remove('ok', 'err', 'warn', 'empty');
    if (!value) el.classList.add('empty');
    else if (kind) el.classList.add(kind);
    const old = fadeTimers.get(el);
    if (old) clearTimeout(old);
    if (fade && kind === 'ok' && value) {
      fadeTimers.set(el, setTimeout(() => { if (el.textContent === value) setMsg(el, ''); }, FADE_MS));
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

  // ---------------------------------------------------------------- frame

  function applyTheme(theme) {
    const root = global.document.documentElement;
    if (theme === 'dark' || theme === 'light') root.setAttribute('data-theme', theme);
    else root.removeAttribute('data-theme');
  }

  function showSection(name) {
    section = name;
    if (st.on && name !== 'model') stopCheck('');
    global.document.querySelectorAll('.rail-item').forEach((item) => {
      const selected = item.getAttribute('data-section') === name;
      item.classList.toggle('selected', selected);
      if (selected) item.setAttribute('aria-current', 'page');
      else item.removeAttribute('aria-current');
    });
    global.document.querySelectorAll('.card[data-section]').forEach((card) => {
      show(card, card.getAttribute('data-section') === name);
    });
    $('main').scrollTop = 0;
  }

  function loadFailed(e) {
    ownText($('footer-text'), t('footer.load_failed', 'Failed to load settings: {err}', { err: errText(e) }));
  }

  async function load() {
    try {
      current = await call('get_settings');
      appInfo = await call('get_app_info');
    } catch (e) {
      loadFailed(e);
      return;
    }
    isMac = appInfo.platform === 'macos';
    platformNames = new Map((appInfo.key_names || []).map((p) => [Number(p[0]), String(p[1])]));
    region = appInfo.region || '';
    if (!i18nReady) {
      await I18N.use(current.ui_language || '', { mac: isMac });
      i18nReady = true;
    }
    renderLanguageControls();
    applyTheme(current.theme);
    $('theme').value = current.theme || 'system';
    renderLangPickers();
    try {
      await loadModelStatus();
    } catch (e) {
      loadFailed(e);
      return;
    }
    renderInstalled(appInfo.has_model);
    renderSelectedModel();
    renderHotkeyRow();
    if (!capturing) $('hk-hint').textContent = hotkeyHint();
    $('hk-toggle').checked = !!(current.hotkey && current.hotkey.toggle);
    $('hk-instant').checked = !!current.instant_capture;
    await loadAutostart();
    renderPill();
    renderCleanup();
    try {
      await loadDictionary();
      await loadHistory();
    } catch (e) {
      loadFailed(e);
      return;
    }
    await Promise.all([loadEndpoint('byo'), loadEndpoint('stt')]);
    renderSttMode();
    renderAbout();
    renderVoiceNoteIdle();
    await refreshPairAdvice();
    renderFooter();
    renderManageLabel();
    startStatusPoll();
  }

  function renderFooter() {
    if (!appInfo) return;
    const footer = $('footer-text');
    ownText(footer, 'Orvane ' + appInfo.version);
    footer.title = appInfo.settings_path || '';
  }

  // Status line: asked every 2000 ms for the life of the page.
  function startStatusPoll() {
    if (pollStarted) return;
    pollStarted = true;
    refreshStatus();
    global.setInterval(refreshStatus, STATUS_POLL_MS);
  }

  async function refreshStatus() {
    let s = null;
    try {
      s = await call('get_status');
    } catch (e) {
      s = null;
    }
    const line = $('status-line');
    if (!s || firstRunActive) {
      show(line, false);
      statusFix = null;
      return;
    }
    line.textContent = s.sentence || '';
    line.disabled = !!s.ready;
    line.classList.toggle('ready', !!s.ready);
    line.classList.toggle('fix', !s.ready);
    statusFix = s.ready ? null : (s.fix || null);
    show(line, true);
  }

  async function onStatusClick() {
    const action = fixAction(statusFix);
    if (!action) return;
    if (action.section) showSection(action.section);
    if (action.kind) {
      try {
        await call('request_mac_permission', { kind: action.kind, pane: true });
      } catch (e) { /* the next poll says how it stands */ }
    }
    refreshStatus();
  }

  async function onSave() {
    const btn = $('save');
    btn.disabled = true;
    try {
      await call('save_dictionary', { dict: { entries: dictEntries } });
      const outcome = await call('save_settings', { settings: current });
      showOutcome(outcome);
    } catch (e) {
      showStatus(t('save.failed', "Couldn't save: {err}", { err: errText(e) }), 'err');
      btn.disabled = false;
    }
  }

  function showOutcome(o) {
    const view = outcomeView(o, advice != null);
    if (view.restart) {
      showStatus(view.footer, 'ok');
      call('restart_app').catch(() => {});
      return;
    }
    show($('restart-notice'), view.notice);
    lastWarning = (o && o.warning) || null;
    renderWarning();
    for (const name of Object.keys(GUIDE)) GUIDE[name].keep = false;
    refreshPairAdvice();
    showStatus(view.footer, 'ok');
  }

  function renderWarning() {
    const box = $('lang-warning');
    const text = advice == null ? lastWarning : null;
    box.textContent = text || '';
    show(box, !!text);
  }

  // ------------------------------------------------- interface language

  function offeredChoice(code) {
    return code === '' || I18N.LANGUAGES.some((l) => l.code === code) ? code : '';
  }

  function languageEntries() {
    const follow = t('globe.follow', 'Follow system ({name})', { name: I18N.nameOf(I18N.systemLanguage()) });
    return [{ code: '', label: follow }].concat(I18N.LANGUAGES.map((l) => ({ code: l.code, label: l.name })));
  }

  function renderLanguageControls() {
    const chosen = offeredChoice(I18N.picked);
    const menu = $('globe-menu');
    menu.replaceChildren();
    for (const entry of languageEntries()) {
      const li = make('li', '', entry.label);
      li.setAttribute('role', 'menuitemradio');
      li.setAttribute('tabindex', '-1');
      li.setAttribute('data-code', entry.code);
      li.setAttribute('aria-checked', entry.code === chosen ? 'true' : 'false');
      if (entry.code) li.setAttribute('lang', entry.code);
      li.setAttribute('dir', 'auto');
      menu.appendChild(li);
    }
    const sel = $('ui-lang');
    sel.replaceChildren();
    for (const entry of languageEntries()) {
      const opt = make('option', '', entry.label);
      opt.value = entry.code;
      if (entry.code) opt.setAttribute('lang', entry.code);
      sel.appendChild(opt);
    }
    sel.value = chosen;
  }

  function globeItems() { return Array.from($('globe-menu').querySelectorAll('li')); }

  function openGlobe() {
    show($('globe-menu'), true);
    $('globe').setAttribute('aria-expanded', 'true');
    const items = globeItems();
    const target = items.find((li) => li.getAttribute('aria-checked') === 'true') || items[0];
    if (target) target.focus();
  }

  function closeGlobe(returnFocus) {
    if (!isShown($('globe-menu'))) return;
    show($('globe-menu'), false);
    $('globe').setAttribute('aria-expanded', 'false');
    if (returnFocus) $('globe').focus();
  }

  function onGlobeMenuKey(e) {
    const items = globeItems();
    const at = items.indexOf(global.document.activeElement);
    let next = -1;
    if (e.key === 'ArrowDown') next = (at + 1) % items.length;
    else if (e.key === 'ArrowUp') next = (at - 1 + items.length) % items.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = items.length - 1;
    else if (e.key === 'Escape') { e.preventDefault(); closeGlobe(true); return; }
    else if (e.key === 'Tab') { closeGlobe(false); return; }
    else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      if (at >= 0) chooseFromGlobe(items[at]);
      return;
    }
    if (next >= 0) {
      e.preventDefault();
      items[next].focus();
    }
  }

  function chooseFromGlobe(li) {
    closeGlobe(true);
    chooseUiLanguage(li.getAttribute('data-code') || '');
  }

  async function chooseUiLanguage(code) {
    if (current) current.ui_language = code;
    await I18N.use(code, { mac: isMac });
    repaint();
    if (!current) return;
    try {
      const fresh = await call('get_settings');
      fresh.ui_language = code;
      await call('save_settings', { settings: fresh });
    } catch (e) {
      showStatus(t('globe.save_failed', 'The language changed, but it could not be saved: {err}', { err: errText(e) }), 'warn');
    }
  }

  // Everything the script wrote, written again in the language now on screen.
  function repaint() {
    renderLanguageControls();
    if (!current) return;
    if (capturing) endCapture(false);
    renderLangPickers();
    loadModelStatus().then((s) => { if (!firstRunActive) renderInstalled(s.has_stt_model); }).catch(() => {});
    renderSelectedModel();
    renderHotkeyRow();
    $('hk-hint').textContent = hotkeyHint();
    renderAutostart(null);
    renderPillNote();
    renderCleanupHint();
    dictRender();
    loadHistory().catch(() => {});
    renderEndpointTexts('byo');
    renderEndpointTexts('stt');
    renderSttMode();
    renderAbout();
    renderFooter();
    renderManageLabel();
    renderNoticesLabel();
    if (!vnWritten && !vnBusy) renderVoiceNoteIdle();
    if (listOpen) refreshModels();
    refreshPairAdvice();
  }

  // ------------------------------------------------------- first-run guide

  async function loadModelStatus() {
    const status = await call('get_model_status');
    if (current && current.first_run_done === false) firstRunActive = true;
    global.document.body.classList.toggle('guide-up', firstRunActive);
    if (!firstRunActive) {
      show($('fr'), false);
      show($('save'), true);
      show($('rail'), true);
      showSection(section);
      $('model-note').textContent = status.has_stt_model
        ? t('model.note.has', 'Open the model list to compare accuracy in the languages you dictate in, and to switch models.')
        : t('model.note.none', 'No model on {here} can dictate the languages you chose yet. The box below says what to do.', { here: thisMachine() });
      return status;
    }
    show($('fr'), true);
    show($('rail'), false);
    show($('save'), false);
    show($('status-line'), false);
    global.document.querySelectorAll('.card[data-section]').forEach((card) => show(card, false));
    fillModelStep(status);
    renderFrLangNote();
    renderFirstRunSteps(status);
    return status;
  }

  function wizardDownload() {
    for (const [id, rec] of downloads) if (rec.origin === 'wizard') return { id: id, rec: rec };
    return null;
  }

  function fillModelStep(status) {
    const r = status.recommended || {};
    const h = status.hardware || {};
    $('fr-rec-file').textContent = r.file || '…';
    $('fr-rec-size').textContent = r.present ? t('fr.already', 'Already downloaded') : MB(r.bytes);
    $('fr-hw').textContent = t('fr.hw', '{ram} MB RAM · {cores} cores · CPU {cpu}', { ram: h.total_ram_mb, cores: h.logical_cores, cpu: h.cpu_class });
    let reason = t('fr.why', 'Why this one: {reason}.', { reason: r.reason || '' });
    if (h.cpu_measured === false) reason += ' ' + t('fr.cpu_unmeasured', 'Your CPU speed has not been measured yet, so this assumes a mid-range machine.');
    $('fr-reason').textContent = reason;
    if (!wizardDownload()) {
      const btn = $('fr-get');
      btn.disabled = false;
      btn.textContent = frRetry ? t('fr.try_again', 'Try again')
        : r.present ? t('fr.get_start', 'Start dictating') : t('fr.get', 'Download and start');
    }
  }

  function renderFirstRunSteps(status) {
    const wasReady = frModelReady;
    frModelReady = !!status.has_stt_model;
    show($('fr-get'), !frModelReady && frStep === 2);
    $('fr-hist-box').checked = !!current.history_enabled;
    frStep = chooseStep({ chosen: frStepChosen, step: frStep, wasReady: wasReady, ready: frModelReady });
    frStepChosen = true;
    showFirstRunStep(frStep);
  }

  function hotkeyStepBlocked() { return !frHotkeyProven || frPermsMissing > 0; }

  function updateNext() {
    $('fr-next').disabled = (frStep === 2 && !frModelReady) || (frStep === 3 && hotkeyStepBlocked());
  }

  function showFirstRunStep(n) {
    frStep = n;
    for (let i = 1; i <= 4; i++) show($('fr-step' + i), i === n);
    show($('fr-history'), n === 4);
    $('fr-stepno').textContent = t('fr.stepno', 'Step {n} of 4', { n: n });
    show($('fr-back'), n > 1);
    show($('fr-next'), n < 4 && !(n === 2 && !frModelReady));
    show($('fr-done'), n === 4);
    show($('fr-get'), n === 2 && !frModelReady);
    show($('fr-msg'), n === 2);
    if (!wizardDownload()) {
      show($('fr-bar'), false);
      show($('fr-progress'), false);
      $('fr-progress').textContent = '';
      $('fr-fill').style.width = '0%';
      setMsg($('fr-msg'), '');
      if (n === 2 && frModelReady) setMsg($('fr-msg'), t('fr.model_ready', 'The model is ready. Press Next.'), 'ok');
    }
    updateNext();
    // Either flag left set would turn real dictations into tests.
    call('arm_try_it', { on: n === 4 && frModelReady }).catch(() => {});
    call('arm_hotkey_test', { on: n === 3 }).catch(() => {});
    if (n === 3) renderHotkeyStep();
    if (n === 4) renderTryPrompt();
    if (isMac) renderFirstRunPerms();
  }

  function renderFrLangNote() {
    $('fr-lang-note').textContent = langNote(current.primary_language, current.secondary_language);
  }

  async function onFrLanguage(which, value) {
    if (which === 'primary') current.primary_language = value;
    else current.secondary_language = value || null;
    try {
      await call('save_settings', { settings: current });
    } catch (e) {
      return;
    }
    renderLangPickers();
    try {
      await loadModelStatus();
    } catch (e) { /* the step stays as it is */ }
    if (frStep === 4) renderTryPrompt();
  }

  async function onFrGet() {
    let status;
    try {
      status = await call('get_model_status');
    } catch (e) {
      setMsg($('fr-msg'), t('fr.dl_not_started', "Couldn't start: {err}", { err: errText(e) }), 'err');
      return;
    }
    const r = status.recommended;
    downloads.set(r.id, { origin: 'wizard', file: r.file, bytes: r.bytes, select: false, last: null });
    if (r.present) {
      call('download_model', { id: r.id, select: false }).catch(() => downloads.delete(r.id));
      return;
    }
    const btn = $('fr-get');
    btn.disabled = true;
    btn.textContent = t('dl.downloading', 'Downloading…');
    setMsg($('fr-msg'), '');
    show($('fr-bar'), true);
    show($('fr-progress'), true);
    $('fr-fill').style.width = '0%';
    $('fr-progress').textContent = t('dl.starting', 'Starting the download of {file} ({size})…', { file: r.file, size: MB(r.bytes) });
    try {
      await call('download_model', { id: r.id, select: false });
    } catch (e) {
      downloads.delete(r.id);
      setMsg($('fr-msg'), t('fr.dl_not_started', "Couldn't start: {err}", { err: errText(e) }), 'err');
      btn.disabled = false;
      frRetry = true;
      btn.textContent = t('fr.try_again', 'Try again');
    }
  }

  function drawWizardProgress(rec) {
    show($('fr-bar'), true);
    show($('fr-progress'), true);
    $('fr-fill').style.width = barWidth(rec);
    $('fr-progress').classList.remove('ok');
    $('fr-progress').textContent = progressText(rec);
  }

  async function onWizardDone(id, d) {
    downloads.delete(id);
    const btn = $('fr-get');
    if (!d.ok) {
      setMsg($('fr-msg'), t('fr.dl_failed', 'Download failed: {err}. Press {again} to resume where it stopped.', { err: d.error || '', again: t('fr.try_again', 'Try again') }), 'err');
      btn.disabled = false;
      frRetry = true;
      btn.textContent = t('fr.try_again', 'Try again');
      return;
    }
    frRetry = false;
    $('fr-fill').style.width = '100%';
    $('fr-progress').textContent = t('fr.dl_done', 'Downloaded. Orvane is loading it now.');
    $('fr-progress').classList.add('ok');
    await load();
    if (listOpen) refreshModels();
  }

  function modeChordText(forGuide) {
    const keys = hotkeyText();
    const toggle = !!(current.hotkey && current.hotkey.toggle);
    if (toggle) {
      return forGuide ? t('fr.hk.toggle', '{keys} (press to start, press again to stop)', { keys: keys })
        : t('hk.mode.toggle', '{keys} (toggle)', { keys: keys });
    }
    return t('hk.mode.hold', '{keys} (hold)', { keys: keys });
  }

  async function renderHotkeyStep() {
    $('fr-chord').textContent = modeChordText(true);
    if (capturing) return;
    if (frHotkeyProven) {
      $('fr-action').textContent = '';
      return;
    }
    setLine($('fr-result'), '');
    const run = ++hkStepRun;
    const stale = () => run !== hkStepRun || frStep !== 3 || capturing || frHotkeyProven || !firstRunActive;
    let live = true;
    try {
      live = !!(await call('is_hotkey_live'));
    } catch (e) {
      live = true;
    }
    if (stale()) return;
    if (isMac && !live) {
      let perms = null;
      try {
        perms = await call('get_mac_permissions');
      } catch (e) {
        perms = null;
      }
      if (stale()) return;
      if (perms && perms.microphone !== 'granted') {
        $('fr-action').textContent = t('fr.hk.wait_mic', 'Getting ready: Orvane starts listening for your hotkey as soon as the microphone is allowed above.');
        return;
      }
    }
    const keys = hotkeyText();
    const two = chordKeys(current.hotkey).length > 1;
    $('fr-action').textContent = !live
      ? t('fr.hk.wait_model', 'Getting ready: Orvane is loading the speech model, which can take a minute the first time. You can test the hotkey as soon as this line changes.')
      : two
        ? t('fr.hk.press2', 'Press and hold {keys} now, both keys together, then let go. Nothing is recorded on this step.', { keys: keys })
        : t('fr.hk.press1', 'Press and hold {keys} now then let go. Nothing is recorded on this step.', { keys: keys });
  }

  function renderHotkeyResult() {
    if (!frHotkeyProven) return;
    const keys = hotkeyText();
    if (frPermsMissing > 0) {
      setLine($('fr-result'), t('fr.hk.heard_perm', 'Orvane heard {keys}. Allow the permission above so it works in your other apps, then press Next.', { keys: keys }), 'warn');
    } else {
      setLine($('fr-result'), t('fr.hk.works', 'It works. Orvane heard {keys}. Press Next.', { keys: keys }), 'ok');
    }
  }

  function onHotkeyTestFired() {
    if (!firstRunActive || frStep !== 3 || capturing) return;
    frHotkeyProven = true;
    $('fr-action').textContent = '';
    renderHotkeyResult();
    updateNext();
  }

  function permissionRows(p) {
    return [
      {
        kind: 'microphone',
        granted: p.microphone === 'granted',
        denied: p.microphone === 'denied',
        label: t('fr.perm.mic', 'Hear you while you hold the hotkey'),
        note: t('fr.perm.mic_note', 'macOS asks once. Click Allow on its window.'),
      },
      {
        kind: 'accessibility',
        granted: !!p.accessibility,
        denied: false,
        label: t('fr.perm.ax', 'Notice your hotkey and type into other apps'),
        note: t('fr.perm.ax_note', 'Required: without it Orvane cannot hear your hotkey or type in other apps. macOS calls this Accessibility. Click Allow, then Open System Settings, then switch Orvane on.'),
      },
    ];
  }

  function startPermPoll() {
    if (frPermTimer == null) frPermTimer = global.setInterval(renderFirstRunPerms, PERM_POLL_MS);
  }

  function stopPermPoll() {
    if (frPermTimer != null) global.clearInterval(frPermTimer);
    frPermTimer = null;
  }

  async function renderFirstRunPerms() {
    let p = null;
    try {
      p = await call('get_mac_permissions');
    } catch (e) {
      p = null;
    }
    const box = $('fr-perms');
    const applicable = !!(p && p.applies) && frStep === 3 && firstRunActive;
    show(box, applicable);
    if (!applicable) {
      frPermsMissing = 0;
      frPermShape = '';
      stopPermPoll();
      if (frStep === 3) {
        updateNext();
        renderHotkeyResult();
      }
      return;
    }
    const rows = permissionRows(p);
    // Rebuilt only when something changed, so a poll does not steal focus.
    const shape = JSON.stringify([I18N.active, rows.map((r) => [r.granted, r.denied, frPermAsked.has(r.kind)])]);
    if (shape !== frPermShape) {
      frPermShape = shape;
      box.replaceChildren();
      for (const row of rows) box.appendChild(permissionRow(row));
    }
    frPermsMissing = rows.filter((r) => !r.granted).length;
    updateNext();
    renderHotkeyResult();
    if (frPermsMissing > 0) startPermPoll();
    else stopPermPoll();
  }

  function permissionRow(row) {
    const wrap = make('div', 'perm');
    const line = make('div', 'row');
    line.appendChild(make('span', '', row.label));
    if (row.granted) {
      line.appendChild(make('span', 'allowed', t('fr.perm.allowed', 'Allowed')));
      wrap.appendChild(line);
      return wrap;
    }
    const asked = frPermAsked.has(row.kind);
    const pane = asked || row.denied;
    const btn = make('button', '', pane ? t('fr.perm.open', 'Open the setting') : t('fr.perm.allow', 'Allow'));
    btn.type = 'button';
    btn.addEventListener('click', async () => {
      try {
        await call('request_mac_permission', { kind: row.kind, pane: pane });
      } catch (e) { /* the poll shows what the system did */ }
      frPermAsked.add(row.kind);
      renderFirstRunPerms();
    });
    line.appendChild(btn);
    wrap.appendChild(line);
    wrap.appendChild(make('p', 'hint small', asked
      ? t('fr.perm.no_window', 'No macOS window? Click Open the setting and switch Orvane on.')
      : row.note));
    return wrap;
  }

  function renderTryPrompt() {
    $('fr-try-prompt').textContent = t('fr.try.prompt', 'Hold {keys}, say a sentence, then let go. Your words appear in the box below, in {lang}.',
      { keys: hotkeyText(), lang: langName(current.primary_language) });
  }

  function onTryItResult(p) {
    const payload = p || {};
    const box = $('fr-try-box');
    const text = payload.text || '';
    box.textContent = text;
    setLang(box, urduLang(text, payload.language));
    if (firstRunActive && frStep === 4) call('arm_try_it', { on: true }).catch(() => {});
    const secondary = current && current.secondary_language ? langName(current.secondary_language) : null;
    const view = tryResultView(payload, current ? langName(current.primary_language) : '', secondary, hotkeyText());
    setLine($('fr-try-result'), view.text, view.kind);
    if (!text) {
      const back = $('fr-try-back');
      if (back.scrollIntoView) back.scrollIntoView({ block: 'center' });
    }
  }

  async function onFrDone() {
    firstRunActive = false;
    stopPermPoll();
    current.first_run_done = true;
    try {
      await call('save_settings', { settings: current });
    } catch (e) { /* the guide comes back on the next load */ }
    call('arm_try_it', { on: false }).catch(() => {});
    call('arm_hotkey_test', { on: false }).catch(() => {});
    await load();
  }

  // --------------------------------------------------- model card, downloads

  function placeOf(name) { return PLACES[name] || PLACES.manager; }
  function placeName(name) { return PLACES[name] ? name : 'manager'; }

  function sayIn(name, text, kind) {
    const key = placeName(name);
    setMsg(PLACES[key].msg, text, kind);
    const g = GUIDE[key];
    if (g) {
      g.keep = !!text;
      if (text) show(g.box, true);
      g.box.classList.toggle('good', !!text && kind === 'ok');
    }
  }

  function offerRestart(name, visible) {
    const key = placeName(name);
    const p = PLACES[key];
    show(p.restartWrap, visible);
    p.restart.disabled = false;
    p.restart.textContent = t('common.restart_orvane', 'Restart Orvane now');
    hideDuplicateAction(key);
  }

  // No two identical restart buttons side by side.
  function hideDuplicateAction(key) {
    const g = GUIDE[key];
    if (g && advice && advice.fix === 'restart' && isShown(PLACES[key].restartWrap)) show(g.action, false);
  }

  function restartNow(name) {
    const key = placeName(name);
    const p = PLACES[key];
    show(p.restartWrap, true);
    hideDuplicateAction(key);
    p.restart.disabled = true;
    p.restart.textContent = t('common.restarting', 'Restarting…');
    sayIn(key, t('restart.saying', 'Restarting Orvane. It opens again in a few seconds.'), 'ok');
    call('restart_app').catch(() => {});
    // The command ends this process only once the new copy runs.
    global.setTimeout(() => {
      p.restart.disabled = false;
      p.restart.textContent = t('common.restart_orvane', 'Restart Orvane now');
      sayIn(key, tm('restart.failed', 'Orvane could not restart itself. Quit it from the system tray and open it again.',
        'Orvane could not restart itself. Quit it from the menu bar and open it again.'), 'warn');
    }, RESTART_GRACE_MS);
  }

  function pairArgs() {
    return { primary: current.primary_language, secondary: current.secondary_language || null };
  }

  function pairNames() {
    return [current.primary_language, current.secondary_language].filter(Boolean).map(langName);
  }

  async function refreshPairAdvice() {
    if (!current) return;
    try {
      advice = await call('get_pair_advice', pairArgs());
    } catch (e) {
      advice = null;
    }
    renderGuide('languages');
    renderGuide('model');
    renderWarning();
  }

  function renderGuide(name) {
    const g = GUIDE[name];
    const owed = !!advice && advice.fix !== 'fine';
    show(g.box, owed || g.keep || g.busy);
    g.text.textContent = owed ? (advice.message || '') : '';
    if (g.busy) return;
    const withAction = owed && !!advice.action;
    show(g.action, withAction);
    if (withAction) {
      g.action.textContent = advice.action;
      g.action.disabled = false;
    }
    hideDuplicateAction(name);
  }

  async function savePair() {
    try {
      const outcome = await call('save_settings', { settings: current });
      showOutcome(outcome);
      $('save').disabled = true;
    } catch (e) {
      showStatus(t('save.failed', "Couldn't save: {err}", { err: errText(e) }), 'err');
    }
  }

  async function savePairIfDirty() {
    if (!$('save').disabled) await savePair();
  }

  async function runGuide(name) {
    const g = GUIDE[name];
    if (!advice || g.busy) return;
    const a = advice;
    g.busy = true;
    g.action.disabled = true;
    offerRestart(name, false);
    sayIn(name, '', '');
    if (a.fix === 'restart') {
      await savePairIfDirty();
      if (a.select_first) await selectAndReport(a.select_first, a.serving || a.select_first, name);
      else restartNow(name);
    } else if (a.fix === 'download') {
      await savePair();
      g.action.textContent = t('dl.downloading', 'Downloading…');
      await startDownload(a.recommended, name, false, null);
    }
    g.busy = Array.from(downloads.values()).some((r) => r.origin === name);
    if (!g.busy) await refreshPairAdvice();
  }

  function progressBlock(id, rec) {
    const block = make('div', 'dl-block');
    block.setAttribute('data-id', id);
    const bar = make('div', 'bar');
    const fill = make('div', 'fill');
    bar.appendChild(fill);
    block.appendChild(bar);
    block.appendChild(make('p', 'dl-line'));
    paintBlock(block, rec);
    return block;
  }

  function paintBlock(block, rec) {
    block.querySelector('.fill').style.width = barWidth(rec);
    block.querySelector('.dl-line').textContent = progressText(rec);
  }

  function blocksOf(id) {
    return Array.from(global.document.querySelectorAll('.dl-block')).filter((b) => b.getAttribute('data-id') === id);
  }

  async function startDownload(entry, origin, select, row) {
    const key = placeName(origin);
    if (downloads.has(entry.id)) {
      sayIn(key, t('dl.already', '{file} is already downloading.', { file: entry.file }), '');
      return false;
    }
    const rec = { origin: origin, file: entry.file, bytes: entry.bytes, select: select, last: null };
    downloads.set(entry.id, rec);
    const block = progressBlock(entry.id, rec);
    if (row) row.appendChild(block);
    else PLACES[key].progress.replaceChildren(block);
    try {
      await call('download_model', { id: entry.id, select: select });
      return true;
    } catch (e) {
      downloads.delete(entry.id);
      blocksOf(entry.id).forEach((b) => b.remove());
      sayIn(key, t('dl.not_started', 'The download of {file} did not start: {err}', { file: entry.file, err: errText(e) }), 'err');
      return false;
    }
  }

  function onDownloadProgress(p) {
    if (!p) return;
    const rec = downloads.get(p.id);
    if (!rec) return;
    rec.last = p;
    if (rec.origin === 'wizard') drawWizardProgress(rec);
    else blocksOf(p.id).forEach((b) => paintBlock(b, rec));
  }

  async function onDownloadDone(d) {
    if (!d) return;
    const rec = downloads.get(d.id);
    if (rec && rec.origin === 'wizard') {
      await onWizardDone(d.id, d);
      return;
    }
    downloads.delete(d.id);
    blocksOf(d.id).forEach((b) => b.remove());
    // A download this page did not start reports in the model list's place.
    const key = rec ? placeName(rec.origin) : 'manager';
    const file = rec ? rec.file : d.id;
    if (GUIDE[key]) GUIDE[key].busy = false;
    if (!d.ok) {
      sayIn(key, t('dl.stopped', 'The download of {file} stopped: {err}. Start it again and it resumes where it stopped.', { file: file, err: d.error || '' }), 'err');
    } else {
      sayIn(key, t('dl.done', '{file} is downloaded.', { file: file }), 'ok');
      if (d.selectable) await selectAndReport(d.id, file, key);
    }
    if (listOpen) refreshModels();
    try {
      const status = await loadModelStatus();
      if (!firstRunActive) renderInstalled(status.has_stt_model);
    } catch (e) { /* the Installed row keeps what it said */ }
    await refreshPairAdvice();
    if (d.ok && !d.selectable && advice) {
      if (advice.fix === 'restart') {
        sayIn(key, t('dl.done', '{file} is downloaded.', { file: file }) + ' ' + (advice.message || ''), 'ok');
        if (!advice.select_first) offerRestart(key, true);
      } else if (advice.fix === 'fine') {
        sayIn(key, t('dl.done_loading', '{file} is downloaded, and Orvane is loading it now. Dictation in {langs} starts as soon as it is ready.',
          { file: file, langs: andList(pairNames()) }), 'ok');
      }
    }
  }

  async function selectAndReport(id, file, name) {
    try {
      const outcome = await call('select_model', { id: id });
      await rereadModel();
      renderSelectedModel();
      reportSelect(name, outcome, file);
    } catch (e) {
      sayIn(name, errText(e), 'err');
    }
    if (listOpen) refreshModels();
    await refreshPairAdvice();
  }

  async function rereadModel() {
    try {
      const fresh = await call('get_settings');
      current.model = fresh.model;
    } catch (e) { /* keep what the page had */ }
  }

  function reportSelect(name, outcome, file) {
    offerRestart(name, false);
    const r = selectReport(outcome || {}, file, current.model);
    sayIn(name, r.text, r.kind);
    if (r.then === 'restart') call('restart_app').catch(() => {});
    if (r.then === 'offer') offerRestart(name, true);
  }

  function renderInstalled(has) {
    $('model-installed').textContent = has ? t('model.installed.yes', 'Yes') : t('model.installed.no', 'Not installed');
  }

  function renderSelectedModel() {
    if (!current) return;
    $('model-selected').textContent = current.model || t('model.auto', 'Auto (recommended for {here})', { here: thisMachine() });
    show($('use-auto'), !!current.model);
  }

  function renderManageLabel() {
    $('manage').textContent = listOpen ? t('mm.hide', 'Hide models') : t('mm.manage', 'Manage models');
  }

  function onManage() {
    listOpen = !listOpen;
    renderManageLabel();
    const list = $('model-list');
    show(list, listOpen);
    if (listOpen) {
      list.replaceChildren(make('p', 'hint', t('common.loading', 'Loading…')));
      refreshModels();
    } else {
      setMsg(PLACES.manager.msg, '');
    }
  }

  async function onUseAuto() {
    const btn = $('use-auto');
    btn.disabled = true;
    try {
      const outcome = await call('use_auto_model');
      await rereadModel();
      renderSelectedModel();
      reportSelect('manager', outcome, null);
      if (listOpen) refreshModels();
    } catch (e) {
      sayIn('manager', errText(e), 'err');
    }
    btn.disabled = false;
  }

  async function refreshModels() {
    let rows;
    try {
      rows = await call('list_models', pairArgs());
    } catch (e) {
      return;
    }
    if (!listOpen) return;
    $('model-list').replaceChildren(...rows.map(modelRow));
    try {
      const status = await call('get_model_status');
      renderInstalled(status.has_stt_model);
    } catch (e) { /* the Installed row keeps what it said */ }
    renderSelectedModel();
  }

  function tag(text, kind) { return make('span', 'tag' + (kind ? ' ' + kind : ''), text); }

  function modelRow(m) {
    const row = make('div', 'mrow' + (m.selected ? ' selected' : ''));
    const head = make('div', 'mhead');
    head.appendChild(make('span', 'mfile', m.file));
    head.appendChild(tag(MB(m.bytes)));
    head.appendChild(tag(m.multilingual ? t('mm.tag.all', 'All languages') : t('mm.tag.english', 'English only')));
    const state = fileStateTag(m);
    head.appendChild(tag(state.text, state.kind));
    if (m.selected) head.appendChild(tag(t('mm.tag.in_use', 'In use'), 'good'));
    if (m.own_pick === false) head.appendChild(tag(fitTag(m.fit), 'warn'));
    row.appendChild(head);
    if (Array.isArray(m.accuracy) && m.accuracy.length) {
      row.appendChild(make('p', 'hint', t('mm.for', 'For the languages you chose: ') + pairNames().join(', ')));
      const ul = make('ul');
      for (const line of m.accuracy) {
        const li = make('li', '', line);
        li.setAttribute('dir', 'auto');
        ul.appendChild(li);
      }
      row.appendChild(ul);
    }
    if (m.own_pick === false && m.fit_reason) {
      row.appendChild(make('p', 'warntext', t('mm.fit_line', 'On {here}: {reason}.', { here: thisMachine(), reason: m.fit_reason })));
    }
    const actions = modelActions(m, row);
    if (actions) row.appendChild(actions);
    if (downloads.has(m.id)) row.appendChild(progressBlock(m.id, downloads.get(m.id)));
    return row;
  }

  function button(text, cls) {
    const b = make('button', cls || '', text);
    b.type = 'button';
    return b;
  }

  function modelActions(m, row) {
    // An included starter is read in place: nothing to download, delete or pin.
    if (m.bundled && m.integrity !== 'Ok') return null;
    const bar = make('div', 'flex wrap mt12');
    if (m.integrity !== 'Ok') {
      const idle = m.integrity === 'Partial' ? t('mm.resume', 'Resume download') : t('mm.download', 'Download');
      const b = button(downloads.has(m.id) ? t('dl.downloading', 'Downloading…') : idle, 'primary');
      b.disabled = downloads.has(m.id);
      b.addEventListener('click', async () => {
        b.disabled = true;
        b.textContent = t('dl.downloading', 'Downloading…');
        setMsg(PLACES.manager.msg, '');
        // A selection is judged against the saved pair when the file lands.
        await savePairIfDirty();
        const started = await startDownload({ id: m.id, file: m.file, bytes: m.bytes }, 'manager', true, row);
        if (!started && !downloads.has(m.id)) {
          b.disabled = false;
          b.textContent = idle;
        }
      });
      bar.appendChild(b);
      return bar;
    }
    if (!m.selected) {
      const use = button(t('mm.use', 'Use this model'), 'primary');
      use.addEventListener('click', async () => {
        use.disabled = true;
        setMsg(PLACES.manager.msg, '');
        await selectAndReport(m.id, m.file, 'manager');
        use.disabled = false;
      });
      bar.appendChild(use);
    }
    const verify = button(t('mm.verify', 'Verify'));
    verify.addEventListener('click', async () => {
      verify.disabled = true;
      verify.textContent = t('common.checking', 'Checking…');
      sayIn('manager', t('mm.rehashing', 'Re-hashing {file}. This reads the whole file…', { file: m.file }), '');
      try {
        const r = await call('verify_model', { id: m.id });
        if (r.integrity === 'Ok') sayIn('manager', t('mm.verified', '{file} verified intact.', { file: m.file }), 'ok');
        else sayIn('manager', t('mm.verify_failed', '{file} failed verification ({state}). Download it again.', { file: m.file, state: r.integrity }), 'err');
        refreshModels();
      } catch (e) {
        sayIn('manager', errText(e), 'err');
      }
      verify.disabled = false;
      verify.textContent = t('mm.verify', 'Verify');
    });
    bar.appendChild(verify);
    if (!m.selected) {
      // A second click instead of a dialog, which would block the web view.
      const remove = button(t('mm.remove', 'Remove'), 'danger');
      let armed = false;
      remove.addEventListener('click', async () => {
        if (!armed) {
          armed = true;
          remove.textContent = t('mm.remove_confirm', 'Delete {size}? Click again', { size: MB(m.bytes) });
          return;
        }
        remove.disabled = true;
        try {
          await call('remove_model', { id: m.id });
          sayIn('manager', t('mm.removed', 'Removed {file}', { file: m.file }), 'ok');
          refreshModels();
        } catch (e) {
          sayIn('manager', errText(e), 'err');
          remove.disabled = false;
          armed = false;
          remove.textContent = t('mm.remove', 'Remove');
        }
      });
      bar.appendChild(remove);
    }
    return bar;
  }

  // -------------------------------------- languages, hotkey, appearance

  function fillLangSelect(sel, values, chosen, withNone) {
    sel.replaceChildren();
    if (withNone) {
      const none = make('option', '', t('lang.none', 'None'));
      none.value = '';
      sel.appendChild(none);
    }
    for (const v of values) {
      const opt = make('option', '', pickerLabel(v));
      opt.value = v;
      sel.appendChild(opt);
    }
    sel.value = chosen == null ? '' : chosen;
    urduSelect(sel);
  }

  function renderLangPickers() {
    if (!current) return;
    const p = current.primary_language;
    const s = current.secondary_language || null;
    for (const [ps, ss] of [[$('primary'), $('secondary')], [$('fr-primary'), $('fr-secondary')]]) {
      fillLangSelect(ps, langOptions(s), p, false);
      fillLangSelect(ss, langOptions(p), s || '', true);
    }
    renderFrLangNote();
    fillVoiceNoteSlots();
  }

  function pairChanged() {
    markDirty();
    for (const name of Object.keys(GUIDE)) GUIDE[name].keep = false;
    refreshPairAdvice();
    if (listOpen) refreshModels();
  }

  function onPrimary() {
    current.primary_language = $('primary').value;
    renderLangPickers();
    pairChanged();
  }

  function onSecondary() {
    current.secondary_language = $('secondary').value || null;
    renderLangPickers();
    pairChanged();
  }

  function onSwap() {
    if (!current || !current.secondary_language) return;
    const p = current.primary_language;
    current.primary_language = current.secondary_language;
    current.secondary_language = p;
    renderLangPickers();
    pairChanged();
  }

  function hotkeyText() { return current ? chordText(chordKeys(current.hotkey)) : ''; }

  function hotkeyHint() {
    return tm('hk.hint', 'Hold one or two modifier keys. Avoid Alt (it opens menus) and Shift (Shift dictates in your other language).',
      'Hold one or two modifier keys. Avoid Shift (Shift dictates in your other language).');
  }

  function renderHotkeyRow() {
    if (!current) return;
    $('hk-chord').textContent = modeChordText(false);
    $('fr-chord').textContent = modeChordText(true);
    if (!capturing) $('hk-change').textContent = t('hk.change', 'Change hotkey');
    if (!capturing) $('fr-hk-change').textContent = t('fr.hk_change', 'Choose a different hotkey');
  }

  // The line the user is looking at while a capture runs.
  function captureHintLine() {
    if (firstRunActive) return frStep === 3 ? $('fr-action') : $('fr-try-prompt');
    return $('hk-hint');
  }

  function beginCapture(btn) {
    if (capturing) {
      endCapture(false);
      return;
    }
    captured = [];
    capturing = true;
    captureBtn = btn;
    captureIdleLabel = btn.textContent;
    btn.classList.add('capturing');
    btn.textContent = t('hk.capture.press', 'Press your keys…');
    captureHintLine().textContent = t('hk.capture.hint', 'Hold the key or chord you want, then let go. Escape cancels.');
  }

  function redrawGuideLines() {
    if (frStep === 3) renderHotkeyStep();
    if (frStep === 4) renderTryPrompt();
  }

  function endCapture(commit) {
    if (!capturing) return;
    capturing = false;
    const keys = captured.slice();
    captured = [];
    captureBtn.classList.remove('capturing');
    captureBtn.textContent = captureIdleLabel || t('hk.change', 'Change hotkey');
    if (!commit || keys.length === 0) {
      if (firstRunActive) {
        captureHintLine().textContent = t('fr.hk.unchanged', 'Hotkey unchanged. Hold it, say a sentence, then let go.');
        redrawGuideLines();
      } else {
        $('hk-hint').textContent = hotkeyHint();
      }
      return;
    }
    current.hotkey = Object.assign({}, current.hotkey, { vk: keys[0], vk2: keys.length > 1 ? keys[1] : null });
    renderHotkeyRow();
    if (firstRunActive) {
      call('save_settings', { settings: current }).catch(() => {}).then(redrawGuideLines);
    } else {
      markDirty();
      // A warning never blocks: the user's keyboard may be fine.
      $('hk-hint').textContent = hotkeyWarning(keys);
    }
  }

  function onCaptureKeyDown(e) {
    if (!capturing) return;
    e.preventDefault();
    e.stopPropagation();
    const verdict = captureKeyDown(captured, e.code, e.key);
    if (verdict === 'cancel') {
      endCapture(false);
    } else if (verdict === 'add') {
      captured.push(CODE_TO_VK[e.code]);
      captureBtn.textContent = chordText(captured);
    }
  }

  function onCaptureKeyUp(e) {
    if (!capturing) return;
    e.preventDefault();
    e.stopPropagation();
    if (captureKeyUp(captured) === 'commit') endCapture(true);
  }

  async function loadAutostart() {
    try {
      autostartState = (await call('get_autostart')).state;
    } catch (e) {
      autostartState = 'unavailable';
    }
    renderAutostart(null);
  }

  function renderAutostart(wish) {
    const view = autostartView(autostartState, wish);
    show($('as-row'), !view.hidden);
    $('as-box').checked = view.checked;
    $('as-box').disabled = view.disabled;
    $('as-note').textContent = view.note;
  }

  async function onAutostart() {
    const box = $('as-box');
    const wish = box.checked;
    box.disabled = true;
    try {
      autostartState = (await call('set_autostart', { on: wish })).state;
    } catch (e) {
      autostartState = 'unavailable';
    }
    renderAutostart(wish);
  }

  function onAutostartAsk() {
    const answer = !!global.confirm(t('as.ask.mac', 'Orvane can open by itself when you log in, so the hotkey works straight away, but macOS needs your OK first. Open Login Items now and switch Orvane on?'));
    call('finish_autostart_ask', { open: answer }).catch(() => {});
  }

  function renderPill() {
    const pill = current.pill || {};
    $('pill-shows').value = pill.shows || 'both';
    const sel = $('pill-size');
    sel.querySelectorAll('option.extra').forEach((o) => o.remove());
    const extra = pillSizeExtra(pill.scale_percent);
    if (extra) {
      const opt = make('option', 'extra', extra.label);
      opt.value = extra.value;
      sel.appendChild(opt);
    }
    sel.value = String(pill.scale_percent);
    renderPillNote();
  }

  function renderPillNote() {
    if (!current) return;
    const pill = current.pill || {};
    $('pill-note').textContent = pillNote(pill.shows, pill.scale_percent);
  }

  // ------------------------------------------------ cleanup and endpoints

  function ensureByo() {
    if (!current.byo) current.byo = { cleanup: false, stt: false, timeout_ms: 30000 };
    return current.byo;
  }

  function renderCleanup() {
    const c = current.cleanup || {};
    $('cleanup-level').value = c.level || 'rules';
    $('cl-fillers').checked = !!c.remove_fillers;
    $('cl-punct').checked = !!c.spoken_punctuation;
    $('cl-times').checked = !!c.format_times;
    $('cl-dashes').checked = !!c.strip_typographic_dashes;
    renderCleanupHint();
  }

  function renderCleanupHint() {
    if (!current) return;
    const level = (current.cleanup && current.cleanup.level) || 'rules';
    let hint;
    if (level === 'local_llm') {
      hint = tm('cleanup.hint.local_llm',
        'Repairs self-corrections and stumbles using a model that runs on this PC. It downloads about 1.2 GB the first time and adds a second or two per dictation. Your words stay on this PC.',
        'Repairs self-corrections and stumbles using a model that runs on this Mac. It downloads about 1.2 GB the first time and adds a second or two per dictation. Your words stay on this Mac.');
    } else if (level === 'byo') {
      hint = tm('cleanup.hint.byo',
        'Uses an endpoint you choose: a model running on this PC, or a service you already have an account with. Orvane sends your text there and nowhere else, and keeps no copy of it.',
        'Uses an endpoint you choose: a model running on this Mac, or a service you already have an account with. Orvane sends your text there and nowhere else, and keeps no copy of it.');
    } else {
      hint = tm('cleanup.hint.rules',
        'Fixed rules only: fillers, spoken punctuation, numbers and times. It uses no model, adds no delay, and keeps your words on this PC.',
        'Fixed rules only: fillers, spoken punctuation, numbers and times. It uses no model, adds no delay, and keeps your words on this Mac.');
    }
    $('cleanup-hint').textContent = hint;
    show($('byo-panel'), level === 'byo');
  }

  function onCleanupLevel() {
    const level = $('cleanup-level').value;
    current.cleanup = Object.assign({}, current.cleanup, { level: level });
    // The pipeline routes by this switch, not by the level.
    ensureByo().cleanup = level === 'byo';
    renderCleanupHint();
    markDirty();
  }

  function onCleanupSwitch(field, id) {
    current.cleanup = Object.assign({}, current.cleanup);
    current.cleanup[field] = $(id).checked;
    markDirty();
  }

  const ENDPOINTS = {
    byo: {
      get: 'get_byo', save: 'save_byo', test: 'test_byo', clear: 'clear_byo',
      noKey: () => t('byo.no_key', 'No key stored. Local servers like Ollama and LM Studio do not need one.'),
      external: () => tm('byo.external',
        'This endpoint is not on this PC, so dictations cleaned up here go to the service you chose. That is the only way anything you dictate leaves {here}, and Orvane keeps no copy of it.',
        'This endpoint is not on this Mac, so dictations cleaned up here go to the service you chose. That is the only way anything you dictate leaves {here}, and Orvane keeps no copy of it.',
        { here: thisMachine() }),
      confirm: () => t('byo.remove_confirm', 'Remove the stored endpoint URL and key from {store}?', { store: credStore() }),
    },
    stt: {
      get: 'get_byo_stt', save: 'save_byo_stt', test: 'test_byo_stt', clear: 'clear_byo_stt',
      noKey: () => t('stt.no_key', 'No key stored. A transcription service will need one; a local server may not.'),
      external: () => tm('stt.external',
        'This endpoint is not on this PC, so Orvane sends your RECORDED AUDIO to the service you chose, not just the text. Orvane keeps no copy of it. Turn this off and Orvane transcribes what you say on this PC.',
        'This endpoint is not on this Mac, so Orvane sends your RECORDED AUDIO to the service you chose, not just the text. Orvane keeps no copy of it. Turn this off and Orvane transcribes what you say on this Mac.'),
      confirm: () => t('stt.remove_confirm', 'Remove the stored speech endpoint URL and key from {store}?', { store: credStore() }),
    },
  };

  function renderEndpoint(name, info) {
    lastEndpoint[name] = info;
    $(name + '-url').value = info.base_url || '';
    $(name + '-model').value = info.model || '';
    $(name + '-key').value = '';
    renderEndpointTexts(name);
  }

  // The sentences only: what the user typed stays.
  function renderEndpointTexts(name) {
    const info = lastEndpoint[name];
    if (!info) return;
    $(name + '-keynote').textContent = info.has_key
      ? t('endpoint.key_stored', 'A key is stored. Leave the field blank to keep it, type a new one to replace it, or use Remove to clear the whole endpoint.')
      : ENDPOINTS[name].noKey();
    const box = $(name + '-external');
    const external = !!(info.configured && info.external);
    box.textContent = external ? ENDPOINTS[name].external() : '';
    box.classList.toggle('show', external);
  }

  async function loadEndpoint(name) {
    try {
      renderEndpoint(name, await call(ENDPOINTS[name].get));
    } catch (e) {
      setMsg($(name + '-msg'), t('endpoint.read_failed', 'Could not read the stored endpoint: {err}', { err: errText(e) }), 'warn');
    }
  }

  async function onEndpointSave(name) {
    const msg = $(name + '-msg');
    setMsg(msg, t('common.saving', 'Saving…'), '');
    try {
      const info = await call(ENDPOINTS[name].save, {
        baseUrl: $(name + '-url').value, model: $(name + '-model').value, key: $(name + '-key').value, clearKey: false,
      });
      renderEndpoint(name, info);
      setMsg(msg, t('endpoint.saved', 'Saved to {store}', { store: credStore() }), 'ok');
    } catch (e) {
      setMsg(msg, errText(e), 'warn');
    }
  }

  async function onEndpointTest(name) {
    const msg = $(name + '-msg');
    setMsg(msg, t('endpoint.asking', 'Asking the endpoint…'), '');
    try {
      const r = await call(ENDPOINTS[name].test);
      // The colour follows the verdict, never the (translated) words.
      setMsg(msg, r.message, r.ok ? 'ok' : 'warn');
    } catch (e) {
      setMsg(msg, errText(e), 'warn');
    }
  }

  async function onEndpointRemove(name) {
    if (!global.confirm(ENDPOINTS[name].confirm())) return;
    const msg = $(name + '-msg');
    try {
      renderEndpoint(name, await call(ENDPOINTS[name].clear));
      setMsg(msg, t('endpoint.removed', 'Removed'), 'ok');
    } catch (e) {
      setMsg(msg, errText(e), 'warn');
    }
  }

  function renderSttMode() {
    if (!current) return;
    $('stt-mode').value = current.byo && current.byo.stt ? 'byo' : 'local';
    renderSttHint();
  }

  function renderSttHint() {
    const byo = $('stt-mode').value === 'byo';
    show($('stt-panel'), byo);
    $('stt-hint').textContent = byo
      ? t('stt.hint.byo', 'Your audio is sent to the endpoint you name below.')
      : t('stt.hint.local', 'Orvane transcribes your speech on this device and does not send it anywhere.');
    if (current) ensureByo().stt = byo;
  }

  async function loadDictionary() {
    const d = await call('get_dictionary');
    dictEntries = d && Array.isArray(d.entries)
      ? d.entries.map((e) => Object.assign({}, e, { canonical: e.canonical || '', heard: Array.isArray(e.heard) ? e.heard.slice() : [] }))
      : [];
    dictRender();
  }

  function dictRender() {
    const list = $('dict-list');
    list.replaceChildren();
    if (dictEntries.length === 0) {
      list.appendChild(make('p', 'hint', t('dict.empty', 'No custom words yet.')));
      return;
    }
    dictEntries.forEach((entry, index) => {
      const row = make('div', 'drow');
      const canon = make('input');
      canon.type = 'text';
      canon.className = 'dict-canon';
      canon.dir = 'auto';
      canon.value = entry.canonical;
      canon.placeholder = t('dict.canon_placeholder', 'Spelling you want');
      canon.addEventListener('input', () => {
        entry.canonical = canon.value;
        markDirty();
      });
      const heard = make('input');
      heard.type = 'text';
      heard.dir = 'auto';
      heard.value = entry.heard.join(', ');
      heard.placeholder = t('dict.heard_placeholder', 'What it hears (comma separated)');
      heard.addEventListener('input', () => {
        entry.heard = parseHeard(heard.value);
        markDirty();
      });
      const remove = button('×');
      remove.title = t('dict.remove', 'Remove');
      remove.setAttribute('aria-label', remove.title);
      remove.addEventListener('click', () => {
        dictEntries.splice(index, 1);
        dictRender();
        markDirty();
      });
      row.append(canon, heard, remove);
      list.appendChild(row);
    });
  }

  function onDictAdd() {
    dictEntries.push({ canonical: '', heard: [] });
    dictRender();
    const fields = $('dict-list').querySelectorAll('.dict-canon');
    if (fields.length) fields[fields.length - 1].focus();
  }

  // --------------------------------------- history, voice notes, checks

  async function loadHistory() {
    const fresh = await call('get_settings');
    $('hist-box').checked = !!fresh.history_enabled;
    if (current) current.history_enabled = fresh.history_enabled;
    show($('hist-offnote'), !!fresh.history_enabled);
    const entries = await call('get_history');
    historyEntries = Array.isArray(entries) ? entries : [];
    renderHistory();
  }

  function renderHistory() {
    const on = $('hist-box').checked;
    const list = $('hist-list');
    const btn = $('hist-toggle');
    list.replaceChildren();
    if (historyEntries.length === 0) {
      list.appendChild(make('p', 'hint', on
        ? t('hist.empty.on', 'Nothing yet. Your next dictation will appear here.')
        : t('hist.empty.off', 'Not keeping recent dictations.')));
      btn.disabled = true;
      btn.textContent = on ? t('hist.none_yet', 'Nothing kept yet') : t('hist.not_keeping', 'Not keeping them');
      historyOpen = false;
      show(list, false);
      return;
    }
    for (const entry of historyEntries) {
      const row = make('div', 'hrow');
      row.appendChild(make('span', 'htime', formatDate(entry.at_unix_secs, regionTag(region))));
      const text = make('span', 'htext', cutText(entry.text));
      text.setAttribute('dir', 'auto');
      setLang(text, urduLang(entry.text));
      text.title = t('hist.copy_title', 'Click to copy');
      text.addEventListener('click', async () => {
        if (await copyText(entry.text)) showStatus(t('common.copied', 'Copied'), 'ok');
        else showStatus(t('common.copy_failed', 'Could not copy'), 'warn');
      });
      row.appendChild(text);
      list.appendChild(row);
    }
    btn.disabled = false;
    btn.textContent = historyOpen ? t('hist.hide', 'Hide them') : t('hist.show_n', 'Show them ({n})', { n: historyEntries.length });
    show(list, historyOpen);
  }

  function onHistoryToggle() {
    if (historyEntries.length === 0) return;
    historyOpen = !historyOpen;
    renderHistory();
  }

  async function onHistorySwitch() {
    const box = $('hist-box');
    const on = box.checked;
    if (!on && !global.confirm(t('hist.off_confirm', 'Stop keeping recent dictations, and delete the ones already saved?'))) {
      box.checked = true;
      return;
    }
    current.history_enabled = on;
    try {
      showOutcome(await call('save_settings', { settings: current }));
    } catch (e) {
      return; // the box keeps the choice until the card is loaded again
    }
    loadHistory().catch(() => {});
  }

  async function onHistoryWipe() {
    if (!global.confirm(t('hist.wipe_confirm', 'Delete all saved dictations? This cannot be undone.'))) return;
    try {
      await call('wipe_history');
      showStatus(t('common.deleted', 'Deleted'), 'ok');
    } catch (e) {
      showStatus(t('common.delete_failed', 'Could not delete: {err}', { err: errText(e) }), 'warn');
    }
    loadHistory().catch(() => {});
  }

  function fillVoiceNoteSlots() {
    if (!current) return;
    const sel = $('vn-slot');
    const before = sel.value;
    sel.replaceChildren();
    const slots = [current.primary_language, current.secondary_language].filter(Boolean);
    slots.forEach((lang, i) => {
      const opt = make('option', '', langName(lang));
      opt.value = String(i);
      opt.setAttribute('data-lang', lang);
      sel.appendChild(opt);
    });
    sel.value = slots.length > Number(before) && before !== '' ? before : '0';
    urduSelect(sel);
  }

  function renderVoiceNoteIdle() {
    setMsg($('vn-msg'), t('vn.empty', 'No note written yet. Drop a file on this window to start.'), '');
  }

  async function onFileDrop(payload) {
    const paths = payload && Array.isArray(payload.paths) ? payload.paths : (Array.isArray(payload) ? payload : []);
    const path = paths[0];
    // The guide has no voice-note card on screen; a note being written takes no second one.
    if (!path || vnBusy || firstRunActive) return;
    vnBusy = true;
    showSection('history');
    fillVoiceNoteSlots();
    const result = $('vn-result');
    result.textContent = '';
    show(result, false);
    show($('vn-copy'), false);
    const file = baseName(path);
    setMsg($('vn-msg'), t('vn.writing', 'Writing {file}. A long note takes a little while.', { file: file }), '');
    try {
      const note = await call('voice_note_write', { path: path, slot: Number($('vn-slot').value) || 0 });
      vnWritten = true;
      result.textContent = note.text || '';
      setLang(result, urduLang(note.text || ''));
      show(result, true);
      show($('vn-copy'), true);
      setMsg($('vn-msg'), note.truncated
        ? t('vn.truncated', 'The note was longer than five minutes, so Orvane wrote the first five minutes.')
        : t('vn.done', 'Done. The text is below.'), 'ok');
    } catch (e) {
      setMsg($('vn-msg'), t('vn.failed', 'Orvane could not write {file}: {err}', { file: file, err: errText(e) }), '');
    }
    vnBusy = false;
  }

  async function onVoiceNoteCopy() {
    if (await copyText($('vn-result').textContent)) showStatus(t('common.copied', 'Copied'), 'ok');
    else showStatus(t('common.copy_failed', 'Could not copy'), 'warn');
  }

  function armSelfTest(value) { call('arm_self_test', { on: value }).catch(() => {}); }

  function markCurrentSentence() {
    const items = $('st-list').querySelectorAll('li');
    items.forEach((li, i) => li.classList.toggle('current', i === st.i));
  }

  async function onCheckStart() {
    let r;
    try {
      r = await call('self_test_sentences');
    } catch (e) {
      setMsg($('st-msg'), t('st.failed', 'The check could not start: {err}', { err: errText(e) }), 'err');
      return;
    }
    st.on = true;
    st.code = r.code;
    st.sentences = Array.isArray(r.sentences) ? r.sentences.slice() : [];
    st.i = 0;
    st.matched = 0;
    st.total = 0;
    $('st-intro').textContent = t('st.intro', 'Read each sentence aloud: hold {keys}, read it, let go. Orvane counts the words it got right, in {lang}, and keeps none of it in History.',
      { keys: hotkeyText(), lang: codeLangName(st.code) });
    const list = $('st-list');
    list.replaceChildren();
    for (const sentence of st.sentences) {
      const li = make('li');
      const p = make('p', 'sentence', sentence);
      p.setAttribute('dir', 'auto');
      if (st.code === 'ur') p.setAttribute('lang', 'ur');
      li.appendChild(p);
      const answer = make('p', 'answer');
      answer.setAttribute('dir', 'auto');
      li.appendChild(answer);
      list.appendChild(li);
    }
    $('st-total').textContent = '';
    show($('st-start'), false);
    show($('st-stop'), true);
    markCurrentSentence();
    setMsg($('st-msg'), t('st.now', 'Now sentence {n} of {m}.', { n: 1, m: st.sentences.length }), '');
    armSelfTest(true);
  }

  function stopCheck(message) {
    if (!st.on) return;
    st.on = false;
    armSelfTest(false);
    show($('st-start'), true);
    show($('st-stop'), false);
    setMsg($('st-msg'), message || '', '');
  }

  // One reading delivered while the check is armed.
  async function onSelfTestResult(p) {
    if (!st.on || !p) return;
    const keys = hotkeyText();
    if (p.code !== st.code) {
      setMsg($('st-msg'), t('st.wrong_lang', 'That was read in {lang}. Hold {keys} without Shift and read the sentence again.',
        { lang: codeLangName(p.code), keys: keys }), 'warn');
      armSelfTest(true);
      return;
    }
    const text = p.text || '';
    let score = { matched: 0, total: 0 };
    try {
      score = await call('self_test_score', { expected: st.sentences[st.i], heard: text });
    } catch (e) {
      score = { matched: 0, total: 0 };
    }
    if (!st.on) return;
    st.matched += Number(score.matched) || 0;
    st.total += Number(score.total) || 0;
    const answer = $('st-list').querySelectorAll('li')[st.i].querySelector('.answer');
    answer.textContent = t('st.one', 'Orvane wrote: {text}. {n} of {m} words matched.', { text: text, n: score.matched, m: score.total });
    setLang(answer, urduLang(text, String(st.code).toUpperCase()));
    if (st.i + 1 < st.sentences.length) {
      st.i += 1;
      markCurrentSentence();
      setMsg($('st-msg'), t('st.now', 'Now sentence {n} of {m}.', { n: st.i + 1, m: st.sentences.length }), '');
      armSelfTest(true);
    } else {
      $('st-total').textContent = tm('st.total', '{n} of {m} words matched, for your voice, this model, this PC, today.',
        '{n} of {m} words matched, for your voice, this model, this Mac, today.', { n: st.matched, m: st.total });
      stopCheck('');
    }
  }

  async function buildSamples() {
    const list = $('sm-list');
    if (list.childElementCount) return;
    let rows;
    try {
      rows = await call('sample_texts');
    } catch (e) {
      return;
    }
    if (list.childElementCount || !Array.isArray(rows)) return;
    for (const row of rows) list.appendChild(sampleBlock(row));
  }

  function sampleBlock(sample) {
    const block = make('div', 'sample');
    const lang = codeLangName(sample.code);
    block.appendChild(make('h3', '', lang));
    block.appendChild(make('p', 'label', labelBefore(t('sm.said', 'Said in the clip: {text}'))));
    const said = make('p', 'said', sample.said);
    said.setAttribute('dir', 'auto');
    said.setAttribute('lang', sample.code);
    block.appendChild(said);
    const bar = make('div', 'flex wrap');
    const play = button(t('sm.play', 'Play the clip'));
    const write = button(t('sm.write', 'Write it with Orvane'));
    const status = make('span', 'msg empty');
    status.setAttribute('aria-live', 'polite');
    status.setAttribute('dir', 'auto');
    bar.append(play, write, status);
    block.appendChild(bar);
    const resultLabel = make('p', 'label hidden', labelBefore(t('sm.wrote', 'Orvane wrote: {text}')));
    const result = make('p', 'said hidden');
    result.setAttribute('dir', 'auto');
    result.setAttribute('lang', sample.code);
    block.append(resultLabel, result);

    play.addEventListener('click', async () => {
      if (clipPlayer) clipPlayer.pause();
      try {
        const url = await call('sample_clip', { code: sample.code });
        if (!clipPlayer) clipPlayer = new global.Audio();
        clipPlayer.src = url;
        await clipPlayer.play();
      } catch (e) {
        setMsg(status, t('sm.play_failed', 'This clip could not play: {err}', { err: errText(e) }), 'err');
      }
    });
    write.addEventListener('click', async () => {
      write.disabled = true;
      result.textContent = '';
      show(result, false);
      show(resultLabel, false);
      setMsg(status, t('sm.writing', 'Writing it. The first time takes a little longer.'), '');
      try {
        const r = await call('sample_decode', { code: sample.code });
        result.textContent = r.text || '';
        show(result, true);
        show(resultLabel, true);
        setMsg(status, t('sm.score', '{n} of {m} words matched', { n: r.matched, m: r.total }), 'ok');
      } catch (e) {
        const text = errText(e);
        setMsg(status, text.startsWith('No speech model')
          ? tm('sm.no_model', 'No speech model on this PC can write this sample yet. Download a model that covers {lang} in Model, then try again.',
            'No speech model on this Mac can write this sample yet. Download a model that covers {lang} in Model, then try again.', { lang: lang })
          : t('sm.failed', 'Orvane could not write this sample: {err}', { err: text }), 'err');
      }
      write.disabled = false;
    });
    return block;
  }

  function renderAbout() {
    if (!appInfo) return;
    $('about-version').textContent = 'Orvane ' + appInfo.version;
    $('about-data').textContent = appInfo.data_dir || '';
    $('about-log').textContent = appInfo.log_path || '';
    $('about-oss').textContent = t('about.oss', 'Speech recognition by whisper.cpp; local cleanup by llama.cpp. Every other component, its licence and the upstream copyright notices are listed below.');
    renderNoticesLabel();
  }

  function renderNoticesLabel() {
    $('oss-toggle').textContent = noticesOpen ? t('about.oss_hide', 'Hide third-party notices') : t('about.oss_show', 'Show third-party notices');
  }

  async function onNoticesToggle() {
    const btn = $('oss-toggle');
    if (noticesText == null) {
      btn.disabled = true;
      try {
        noticesText = String(await call('get_third_party_notices'));
      } catch (e) {
        noticesText = t('about.oss_failed', 'The third-party notices could not be read: {err}', { err: errText(e) });
      }
      btn.disabled = false;
    }
    noticesOpen = !noticesOpen;
    $('oss-box').textContent = noticesText;
    show($('oss-box'), noticesOpen);
    renderNoticesLabel();
  }

  async function onRate() {
    const msg = $('rate-msg');
    try {
      await call('open_rating_page');
      setMsg(msg, tm('about.rate_opened', 'The Orvane page is open in your browser.', 'The Orvane page is open in your browser.'), 'ok');
    } catch (e) {
      setMsg(msg, tm('about.rate_failed', 'The page did not open: {err}', 'The page did not open: {err}', { err: errText(e) }), 'err');
    }
  }

  async function onLogOpen() {
    try {
      await call('open_log');
    } catch (e) {
      setMsg($('log-msg'), errText(e), 'warn');
    }
  }

  async function onLogClear() {
    if (!global.confirm(t('about.log_confirm', 'Delete the diagnostic log? It cannot be recovered, and without it a problem you report is much harder to explain.'))) return;
    try {
      await call('clear_log');
      setMsg($('log-msg'), t('common.deleted', 'Deleted'), 'ok', true);
    } catch (e) {
      setMsg($('log-msg'), t('common.delete_failed', 'Could not delete: {err}', { err: errText(e) }), 'warn');
    }
  }

  function disarmAll() {
    if (disarmed) return;
    disarmed = true;
    for (const cmd of ['arm_self_test', 'arm_try_it', 'arm_hotkey_test']) call(cmd, { on: false }).catch(() => {});
  }

  // ------------------------------------------------------------- wiring

  function activate(el, handler) {
    el.addEventListener('click', handler);
    el.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        handler(e);
      }
    });
  }

  function wire() {
    const doc = global.document;
    GUIDE = {};
    PLACES = {
      manager: { msg: $('manager-msg'), restart: $('manager-restart'), restartWrap: $('manager-restart-row'), progress: $('manager-progress') },
    };
    for (const name of ['languages', 'model']) {
      GUIDE[name] = {
        box: $('guide-' + name), text: $('guide-' + name + '-text'), action: $('guide-' + name + '-action'), keep: false, busy: false,
      };
      PLACES[name] = {
        msg: $('guide-' + name + '-msg'), restart: $('guide-' + name + '-restart'), restartWrap: $('guide-' + name + '-restart'),
        progress: $('guide-' + name + '-progress'),
      };
      GUIDE[name].action.addEventListener('click', () => runGuide(name));
      PLACES[name].restart.addEventListener('click', () => restartNow(name));
    }
    $('manager-restart').addEventListener('click', () => restartNow('manager'));

    doc.querySelectorAll('.rail-item').forEach((item) => activate(item, () => showSection(item.getAttribute('data-section'))));

    $('globe').addEventListener('click', () => (isShown($('globe-menu')) ? closeGlobe(true) : openGlobe()));
    $('globe').addEventListener('keydown', (e) => {
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        openGlobe();
      }
    });
    $('globe-menu').addEventListener('keydown', onGlobeMenuKey);
    $('globe-menu').addEventListener('click', (e) => {
      const li = e.target.closest('li');
      if (li) chooseFromGlobe(li);
    });
    doc.addEventListener('click', (e) => { if (!$('globe-wrap').contains(e.target)) closeGlobe(false); });
    $('ui-lang').addEventListener('change', () => chooseUiLanguage($('ui-lang').value));

    $('status-line').addEventListener('click', onStatusClick);
    $('save').addEventListener('click', onSave);
    $('restart-now').addEventListener('click', () => {
      $('restart-now').disabled = true;
      call('restart_app').catch(() => {});
    });
    $('theme').addEventListener('change', () => {
      if (!current) return;
      current.theme = $('theme').value;
      applyTheme(current.theme);
      call('save_settings', { settings: current }).catch(() => {});
    });

    // first run
    $('fr-primary').addEventListener('change', () => onFrLanguage('primary', $('fr-primary').value));
    $('fr-secondary').addEventListener('change', () => onFrLanguage('secondary', $('fr-secondary').value));
    $('fr-get').addEventListener('click', onFrGet);
    $('fr-next').addEventListener('click', () => {
      if (!$('fr-next').disabled && frStep < 4) showFirstRunStep(frStep + 1);
    });
    $('fr-back').addEventListener('click', () => {
      if (capturing) endCapture(false);
      if (frStep > 1) showFirstRunStep(frStep - 1);
    });
    $('fr-done').addEventListener('click', onFrDone);
    $('fr-hk-change').addEventListener('click', () => {
      if (!capturing) {
        frHotkeyProven = false;
        setLine($('fr-result'), '');
        $('fr-next').disabled = true;
      }
      beginCapture($('fr-hk-change'));
    });
    $('fr-try-back').addEventListener('click', () => {
      frHotkeyProven = false;
      showFirstRunStep(3);
    });
    $('fr-hist-box').addEventListener('change', () => {
      current.history_enabled = $('fr-hist-box').checked;
      call('save_settings', { settings: current }).catch(() => {});
    });

    // model card
    $('manage').addEventListener('click', onManage);
    $('use-auto').addEventListener('click', onUseAuto);

    // languages, hotkey, appearance
    $('primary').addEventListener('change', onPrimary);
    $('secondary').addEventListener('change', onSecondary);
    $('swap').addEventListener('click', onSwap);
    $('hk-change').addEventListener('click', () => beginCapture($('hk-change')));
    $('hk-toggle').addEventListener('change', () => {
      current.hotkey = Object.assign({}, current.hotkey, { toggle: $('hk-toggle').checked });
      renderHotkeyRow();
      markDirty();
    });
    $('hk-instant').addEventListener('change', () => {
      current.instant_capture = $('hk-instant').checked;
      markDirty();
    });
    doc.addEventListener('keydown', onCaptureKeyDown, true);
    doc.addEventListener('keyup', onCaptureKeyUp, true);
    $('as-box').addEventListener('change', onAutostart);
    $('pill-shows').addEventListener('change', () => {
      current.pill = Object.assign({}, current.pill, { shows: $('pill-shows').value });
      renderPillNote();
      markDirty();
    });
    $('pill-size').addEventListener('change', () => {
      current.pill = Object.assign({}, current.pill, { scale_percent: parseInt($('pill-size').value, 10) });
      renderPillNote();
      markDirty();
    });

    // cleanup, endpoints, custom words
    $('cleanup-level').addEventListener('change', onCleanupLevel);
    $('cl-fillers').addEventListener('change', () => onCleanupSwitch('remove_fillers', 'cl-fillers'));
    $('cl-punct').addEventListener('change', () => onCleanupSwitch('spoken_punctuation', 'cl-punct'));
    $('cl-times').addEventListener('change', () => onCleanupSwitch('format_times', 'cl-times'));
    $('cl-dashes').addEventListener('change', () => onCleanupSwitch('strip_typographic_dashes', 'cl-dashes'));
    for (const name of ['byo', 'stt']) {
      $(name + '-save').addEventListener('click', () => onEndpointSave(name));
      $(name + '-test').addEventListener('click', () => onEndpointTest(name));
      $(name + '-remove').addEventListener('click', () => onEndpointRemove(name));
    }
    $('stt-mode').addEventListener('change', () => {
      renderSttHint();
      markDirty();
    });
    $('dict-add').addEventListener('click', onDictAdd);

    // history, voice notes, self-check, about
    $('hist-box').addEventListener('change', onHistorySwitch);
    $('hist-toggle').addEventListener('click', onHistoryToggle);
    $('hist-wipe').addEventListener('click', onHistoryWipe);
    $('vn-copy').addEventListener('click', onVoiceNoteCopy);
    $('st-start').addEventListener('click', onCheckStart);
    $('st-stop').addEventListener('click', () => stopCheck(t('st.stopped', 'Check stopped. Nothing was kept.')));
    $('about-manual').addEventListener('click', () => call('open_manual').catch(() => {}));
    $('about-rate').addEventListener('click', onRate);
    $('oss-toggle').addEventListener('click', onNoticesToggle);
    $('log-open').addEventListener('click', onLogOpen);
    $('log-clear').addEventListener('click', onLogClear);

    doc.addEventListener('change', urduSelectAll, true);
    global.addEventListener('blur', () => {
      if (st.on) stopCheck(t('st.left', 'Check stopped because Orvane lost focus. Start it again when you are ready.'));
    });
    global.addEventListener('pagehide', disarmAll);
    global.addEventListener('beforeunload', disarmAll);

    on('hotkey-live', () => { if (firstRunActive && frStep === 3) renderHotkeyStep(); });
    on('hotkey-test-fired', onHotkeyTestFired);
    on('try-it-result', onTryItResult);
    on('model-download-progress', onDownloadProgress);
    on('model-download-done', onDownloadDone);
    on('autostart-ask', onAutostartAsk);
    on('self-test-result', onSelfTestResult);
    on(FILE_DROP_EVENT, onFileDrop);
  }

  global.OrvaneUI = Object.freeze({
    LANGS: LANGS,
    CODE_TO_VK: CODE_TO_VK,
    setPlatform(mac, names, tag) {
      isMac = !!mac;
      platformNames = new Map((names || []).map((p) => [Number(p[0]), String(p[1])]));
      region = tag || '';
    },
    tm: tm,
    langName: langName,
    codeLangName: codeLangName,
    pickerLabel: pickerLabel,
    andList: andList,
    quoteFor: quoteFor,
    urduLang: urduLang,
    formatSize: formatSize,
    formatDate: formatDate,
    vkLabel: vkLabel,
    chordText: chordText,
    captureKeyDown: captureKeyDown,
    captureKeyUp: captureKeyUp,
    hotkeyWarning: hotkeyWarning,
    pillNote: pillNote,
    pillSizeExtra: pillSizeExtra,
    autostartView: autostartView,
    fixAction: fixAction,
    outcomeView: outcomeView,
    selectReport: selectReport,
    progressText: progressText,
    barWidth: barWidth,
    fileStateTag: fileStateTag,
    fitTag: fitTag,
    chooseStep: chooseStep,
    tryResultView: tryResultView,
    langNote: langNote,
    cutText: cutText,
    parseHeard: parseHeard,
    baseName: baseName,
    labelBefore: labelBefore,
    langOptions: langOptions,
  });

  if (global.document && typeof global.document.getElementById === 'function' && global.document.getElementById('orvane-settings')) {
    wire();
    buildSamples();
    load();
  }
})(typeof window !== 'undefined' ? window : globalThis);
