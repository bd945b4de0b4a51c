// The hotkey card: the chord, capturing a new one, and starting at sign-in.

function hotkeyText() { return state.current ? chordText(chordKeys(state.current.hotkey)) : ''; }

function hotkeyHint() {
  return tm('hk.hint', 'Hold one or two modifier keys. Avoid Alt (it opens menus) and Shift (Shift dictates in your other language).',
    'Hold one or two modifier keys. Avoid Shift (Shift dictates in your other language).');
}

function renderHotkeyRow() {
  if (!state.current) return;
  $('hk-chord').textContent = modeChordText(false);
  $('fr-chord').textContent = modeChordText(true);
  if (!state.capturing) $('hk-change').textContent = t('hk.change', 'Change hotkey');
  if (!state.capturing) $('fr-hk-change').textContent = t('fr.hk_change', 'Choose a different hotkey');
}

// The line the user is looking at while a capture runs.
function captureHintLine() {
  if (state.firstRunActive) return state.frStep === 3 ? $('fr-action') : $('fr-try-prompt');
  return $('hk-hint');
}

function beginCapture(btn) {
  if (state.capturing) {
    endCapture(false);
    return;
  }
  state.captured = [];
  state.capturing = true;
  state.captureBtn = btn;
  state.captureIdleLabel = btn.textContent;
  btn.classList.add('capturing');
  btn.textContent = t('hk.capture.press', 'Press your keys…');
  captureHintLine().textContent = t('hk.capture.hint', 'Hold the key or chord you want, then let go. Escape cancels.');
}

function redrawGuideLines() {
  if (state.frStep === 3) renderHotkeyStep();
  if (state.frStep === 4) renderTryPrompt();
}

function endCapture(commit) {
  if (!state.capturing) return;
  state.capturing = false;
  const keys = state.captured.slice();
  state.captured = [];
  state.captureBtn.classList.remove('capturing');
  state.captureBtn.textContent = state.captureIdleLabel || t('hk.change', 'Change hotkey');
  if (!commit || keys.length === 0) {
    if (state.firstRunActive) {
      captureHintLine().textContent = t('fr.hk.unchanged', 'Hotkey unchanged. Hold it, say a sentence, then let go.');
      redrawGuideLines();
    } else {
      $('hk-hint').textContent = hotkeyHint();
    }
    return;
  }
  state.current.hotkey = Object.assign({}, state.current.hotkey, { vk: keys[0], vk2: keys.length > 1 ? keys[1] : null });
  renderHotkeyRow();
  if (state.firstRunActive) {
    call('save_settings', { settings: state.current }).catch(() => {}).then(redrawGuideLines);
  } else {
    markDirty();
    // A warning never blocks: the user's keyboard may be fine.
    $('hk-hint').textContent = hotkeyWarning(keys);
  }
}

function onCaptureKeyDown(e) {
  if (!state.capturing) return;
  e.preventDefault();
  e.stopPropagation();
  const verdict = captureKeyDown(state.captured, e.code, e.key);
  if (verdict === 'cancel') {
    endCapture(false);
  } else if (verdict === 'add') {
    state.captured.push(CODE_TO_VK[e.code]);
    state.captureBtn.textContent = chordText(state.captured);
  }
}

function onCaptureKeyUp(e) {
  if (!state.capturing) return;
  e.preventDefault();
  e.stopPropagation();
  if (captureKeyUp(state.captured) === 'commit') endCapture(true);
}

async function loadAutostart() {
  try {
    state.autostartState = (await call('get_autostart')).state;
  } catch (e) {
    state.autostartState = 'unavailable';
  }
  renderAutostart(null);
}

function renderAutostart(wish) {
  const view = autostartView(state.autostartState, wish);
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
    state.autostartState = (await call('set_autostart', { on: wish })).state;
  } catch (e) {
    state.autostartState = 'unavailable';
  }
  renderAutostart(wish);
}

function onAutostartAsk() {
  const answer = !!global.confirm(t('as.ask.mac', 'Orvane can open by itself when you log in, so the hotkey works straight away, but macOS needs your OK first. Open Login Items now and switch Orvane on?'));
  call('finish_autostart_ask', { open: answer }).catch(() => {});
}
