// Pure helpers: wording, sizes, dates, key names and the views the cards draw.
// They read the platform facts from the state and touch no document.

// A sentence worded for the desktop: the key plus ".mac" on a Mac, plus ".linux" on Linux.
function tm(key, english, englishMac, englishLinux, vars) {
  if (state.platform === 'mac') return t(key + '.mac', englishMac, vars);
  if (state.platform === 'linux') return t(key + '.linux', englishLinux, vars);
  return t(key, english, vars);
}

// A sentence only Linux words differently: the key plus ".linux" there.
function tl(key, english, englishLinux, vars) {
  return state.platform === 'linux' ? t(key + '.linux', englishLinux, vars) : t(key, english, vars);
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
  const init = commaList(list.slice(0, -1));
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

function thisMachine() { return tm('machine.this', 'this PC', 'this Mac', 'this computer'); }

function credStore() {
  return state.isMac ? t('cred.mac', "your Mac's Keychain") : tl('cred.win', 'Windows Credential Manager', 'the keyring');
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

// A left-to-right run (a size, a file name, a path) isolated inside a right-to-left page.
function ltrRun(text) { return I18N.rtl ? '\u2066' + text + '\u2069' : String(text); }

// A text of either direction (the core's English reasons and errors) isolated inside a right-to-left
// page, so the sentence around it keeps its punctuation where it belongs.
function textRun(text) { return I18N.rtl ? '\u2068' + text + '\u2069' : String(text); }

// The values of a sentence's placeholders as a right-to-left page shows them: a file name as one
// left-to-right run, the core's reason or error as a run of its own direction.
function isolatedVars(vars) {
  if (!vars || !I18N.rtl) return vars;
  const out = Object.assign({}, vars);
  if (out.file != null) out.file = ltrRun(out.file);
  for (const key of ['reason', 'err']) if (out[key] != null && out[key] !== '') out[key] = textRun(out[key]);
  return out;
}

function MB(bytes) { return ltrRun(formatSize(bytes, regionTag(state.region))); }

// The core's word for how fast the processor is, in the interface language.
function cpuClassWord(word) {
  switch (word) {
    case 'slow': return t('cpu.class.slow', 'slow');
    case 'mid': return t('cpu.class.mid', 'mid');
    case 'fast': return t('cpu.class.fast', 'fast');
    case 'not yet measured': return t('cpu.class.unmeasured', 'not yet measured');
    default: return word == null ? '' : String(word);
  }
}

// Items joined with the interface language's comma.
function commaList(items) { return items.join(t('list.comma', ', ')); }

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
  if (state.platformNames.has(code)) return state.platformNames.get(code);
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
    case 0x5B: return tl('key.win_left', 'Left Windows', 'Left Super');
    case 0x5C: return tl('key.win_right', 'Right Windows', 'Right Super');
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
    return tm('hk.warn.shift', 'Shift is used to dictate in your other language.', 'Shift is used to dictate in your other language.', 'Shift is used to dictate in your other language.');
  }
  if (!state.isMac && keys.some((k) => ALT_VK.has(k))) {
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

function autostartView(reported, wish) {
  const s = String(reported || 'unavailable');
  const view = {
    hidden: s === 'unavailable',
    checked: s === 'on' || s === 'policy-on',
    disabled: s.startsWith('policy') || s === 'off-task-manager',
    note: '',
  };
  if (s === 'on') {
    view.note = tm('as.note.on',
      'On. Orvane opens in the system tray each time you sign in, so the hotkey works straight away. This applies now; there is nothing to save.',
      'On. Orvane opens in the menu bar each time you log in, so the hotkey works straight away. This applies now; there is nothing to save.',
      'On. Orvane opens in the system tray each time you sign in, so the hotkey works straight away. This applies now; there is nothing to save.');
  } else if (s === 'off') {
    view.note = t('as.note.off', 'Off. After a restart the hotkey does nothing until you open Orvane yourself. This applies now; there is nothing to save.');
  } else if (s === 'off-task-manager') {
    view.note = state.isMac
      ? t('as.note.loginitems', 'macOS needs your approval first. Open System Settings, choose General, then Login Items, and switch Orvane on. Reopen this window to see the change.')
      : tl('as.note.taskmgr', "Windows has this switched off in Task Manager's startup list. Switch Orvane on there, then reopen this window to see the change.", 'Your desktop\'s startup settings have Orvane switched off. Switch it on there, then reopen this window to see the change.');
  } else if (s.startsWith('policy')) {
    view.note = t('as.note.policy', "Your organisation's settings decide this, so it cannot be changed here.");
  }
  if (wish != null && !view.hidden && view.checked !== wish) {
    view.note = tl('as.refused', 'macOS did not make that change.', 'The system did not make that change.') + ' ' + view.note;
  }
  return view;
}

// What a click on the status line does, by its fix word.
// What a click on the status line does for its fix. X11 grants every program the keyboard and
// typing, so off a Mac those have no setting to open; the microphone opens the sound settings.
function fixAction(fix, isMac) {
  if (isMac === false && (fix === 'turn_on_typing' || fix === 'allow_hotkey')) return null;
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

// True once any of the file has arrived, counting a part kept from an earlier try.
function received(rec) {
  return !!(rec && rec.last && Number(rec.last.downloaded) > 0);
}

// A failed download's reason in the interface language, from the core's sentence;
// a sentence it does not know is shown as the core worded it.
function downloadReason(error, gotSome) {
  const text = String(error || '');
  let m = /^the download servers did not finish sending it after several tries \(([^]*)\)$/.exec(text);
  if (m) {
    return gotSome
      ? t('dl.reason.unfinished', 'the download servers did not finish sending it after several tries ({reasons})', { reasons: ltrRun(m[1]) })
      : t('dl.reason.unreached', 'the download servers sent none of it after several tries ({reasons})', { reasons: ltrRun(m[1]) });
  }
  m = /^checksum mismatch \(expected ([^]*?)…, got ([^]*?)…\)$/.exec(text);
  if (m) return t('dl.reason.checksum', 'the file that arrived is not the one expected (checksum {got}… instead of {expected}…)', { got: ltrRun(m[2]), expected: ltrRun(m[1]) });
  m = /^io: ([^]*)$/.exec(text);
  if (m) return t('dl.reason.io', 'it could not be saved on {here} ({detail})', { here: thisMachine(), detail: ltrRun(m[1]) });
  if (text.startsWith('cancelled')) return t('dl.reason.cancelled', 'it was cancelled');
  return text;
}

// True when a new try picks up the kept part: some arrived, and no checksum failure threw it away.
function resumes(error, gotSome) {
  return !!gotSome && !String(error || '').startsWith('checksum mismatch');
}

// What a failed download says; it offers to resume only when a new try would.
function downloadFailure(file, error, gotSome) {
  const err = downloadReason(error, gotSome);
  return resumes(error, gotSome)
    ? t('dl.stopped', 'The download of {file} stopped: {err}. Start it again and it resumes where it stopped.', { file: file, err: err })
    : t('dl.failed', 'The download of {file} failed: {err}. Start it again to try once more.', { file: file, err: err });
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

// The guide's machine line and the note it adds to the model's reason, from the status's
// hardware view: while the first start times the CPU it says so instead of naming a class.
function machineLine(h) {
  const counts = { ram: h.total_ram_mb, cores: h.logical_cores };
  if (h.cpu_measuring) {
    return { line: t('fr.hw_measuring', '{ram} MB RAM · {cores} cores · CPU speed being measured now, usually under a minute', counts), note: '' };
  }
  return {
    line: t('fr.hw', '{ram} MB RAM · {cores} cores · CPU {cpu}', Object.assign({ cpu: cpuClassWord(h.cpu_class) }, counts)),
    note: h.cpu_measured === false ? t('fr.cpu_unmeasured', 'Your CPU speed has not been measured yet, so this assumes a mid-range machine.') : '',
  };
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
