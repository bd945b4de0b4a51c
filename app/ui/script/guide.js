// The first-run guide: languages, model, hotkey proof, permissions, try-it.

async function loadModelStatus() {
  const status = await call('get_model_status');
  if (state.current && state.current.first_run_done === false) state.firstRunActive = true;
  global.document.body.classList.toggle('guide-up', state.firstRunActive);
  if (!state.firstRunActive) {
    show($('fr'), false);
    show($('save'), true);
    show($('rail'), true);
    showSection(state.section);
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
  for (const [id, rec] of state.downloads) if (rec.origin === 'wizard') return { id: id, rec: rec };
  return null;
}

function fillModelStep(status) {
  const r = status.recommended || {};
  const h = status.hardware || {};
  $('fr-rec-file').textContent = r.file || '…';
  $('fr-rec-size').textContent = r.present ? t('fr.already', 'Already downloaded') : MB(r.bytes);
  const machine = machineLine(h);
  $('fr-hw').textContent = machine.line;
  let reason = t('fr.why', 'Why this one: {reason}.', { reason: r.reason || '' });
  if (machine.note) reason += ' ' + machine.note;
  $('fr-reason').textContent = reason;
  if (!wizardDownload()) {
    const btn = $('fr-get');
    btn.disabled = false;
    btn.textContent = state.frRetry ? t('fr.try_again', 'Try again')
      : r.present ? t('fr.get_start', 'Start dictating') : t('fr.get', 'Download and start');
  }
}

function renderFirstRunSteps(status) {
  const wasReady = state.frModelReady;
  state.frModelReady = !!status.has_stt_model;
  show($('fr-get'), !state.frModelReady && state.frStep === 2);
  $('fr-hist-box').checked = !!state.current.history_enabled;
  state.frStep = chooseStep({ chosen: state.frStepChosen, step: state.frStep, wasReady: wasReady, ready: state.frModelReady });
  state.frStepChosen = true;
  showFirstRunStep(state.frStep);
}

function hotkeyStepBlocked() { return !state.frHotkeyProven || state.frPermsMissing > 0; }

function updateNext() {
  $('fr-next').disabled = (state.frStep === 2 && !state.frModelReady) || (state.frStep === 3 && hotkeyStepBlocked());
}

function showFirstRunStep(n) {
  state.frStep = n;
  for (let i = 1; i <= 4; i++) show($('fr-step' + i), i === n);
  show($('fr-history'), n === 4);
  $('fr-stepno').textContent = t('fr.stepno', 'Step {n} of 4', { n: n });
  show($('fr-back'), n > 1);
  show($('fr-next'), n < 4 && !(n === 2 && !state.frModelReady));
  show($('fr-done'), n === 4);
  show($('fr-get'), n === 2 && !state.frModelReady);
  show($('fr-msg'), n === 2);
  if (!wizardDownload()) {
    show($('fr-bar'), false);
    show($('fr-progress'), false);
    $('fr-progress').textContent = '';
    $('fr-fill').style.width = '0%';
    setMsg($('fr-msg'), '');
    if (n === 2 && state.frModelReady) setMsg($('fr-msg'), t('fr.model_ready', 'The model is ready. Press Next.'), 'ok');
  }
  updateNext();
  // Either flag left set would turn real dictations into tests.
  call('arm_try_it', { on: n === 4 && state.frModelReady }).catch(() => {});
  call('arm_hotkey_test', { on: n === 3 }).catch(() => {});
  if (n === 3) renderHotkeyStep();
  if (n === 4) renderTryPrompt();
  if (state.isMac) renderFirstRunPerms();
}

function renderFrLangNote() {
  $('fr-lang-note').textContent = langNote(state.current.primary_language, state.current.secondary_language);
}

async function onFrLanguage(which, value) {
  if (which === 'primary') state.current.primary_language = value;
  else state.current.secondary_language = value || null;
  try {
    await call('save_settings', { settings: state.current });
  } catch (e) {
    return;
  }
  renderLangPickers();
  try {
    await loadModelStatus();
  } catch (e) { /* the step stays as it is */ }
  if (state.frStep === 4) renderTryPrompt();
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
  state.downloads.set(r.id, { origin: 'wizard', file: r.file, bytes: r.bytes, select: false, last: null });
  if (r.present) {
    call('download_model', { id: r.id, select: false }).catch(() => state.downloads.delete(r.id));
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
    state.downloads.delete(r.id);
    setMsg($('fr-msg'), t('fr.dl_not_started', "Couldn't start: {err}", { err: errText(e) }), 'err');
    btn.disabled = false;
    state.frRetry = true;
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
  const rec = state.downloads.get(id);
  state.downloads.delete(id);
  const btn = $('fr-get');
  if (!d.ok) {
    const again = t('fr.try_again', 'Try again');
    const gotSome = received(rec);
    const err = downloadReason(d.error, gotSome);
    setMsg($('fr-msg'), resumes(d.error, gotSome)
      ? t('fr.dl_failed', 'Download failed: {err}. Press {again} to resume where it stopped.', { err: err, again: again })
      : t('fr.dl_failed_fresh', 'Download failed: {err}. Press {again} to try once more.', { err: err, again: again }), 'err');
    btn.disabled = false;
    state.frRetry = true;
    btn.textContent = t('fr.try_again', 'Try again');
    return;
  }
  state.frRetry = false;
  $('fr-fill').style.width = '100%';
  $('fr-progress').textContent = t('fr.dl_done', 'Downloaded. Orvane is loading it now.');
  $('fr-progress').classList.add('ok');
  await load();
  if (state.listOpen) refreshModels();
}

function modeChordText(forGuide) {
  const keys = hotkeyText();
  const toggle = !!(state.current.hotkey && state.current.hotkey.toggle);
  if (toggle) {
    return forGuide ? t('fr.hk.toggle', '{keys} (press to start, press again to stop)', { keys: keys })
      : t('hk.mode.toggle', '{keys} (toggle)', { keys: keys });
  }
  return t('hk.mode.hold', '{keys} (hold)', { keys: keys });
}

async function renderHotkeyStep() {
  $('fr-chord').textContent = modeChordText(true);
  if (state.capturing) return;
  if (state.frHotkeyProven) {
    $('fr-action').textContent = '';
    return;
  }
  setLine($('fr-result'), '');
  const run = ++state.hkStepRun;
  const stale = () => run !== state.hkStepRun || state.frStep !== 3 || state.capturing || state.frHotkeyProven || !state.firstRunActive;
  let live = true;
  try {
    live = !!(await call('is_hotkey_live'));
  } catch (e) {
    live = true;
  }
  if (stale()) return;
  if (state.isMac && !live) {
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
  const two = chordKeys(state.current.hotkey).length > 1;
  $('fr-action').textContent = !live
    ? t('fr.hk.wait_model', 'Getting ready: Orvane is loading the speech model, which can take a minute the first time. You can test the hotkey as soon as this line changes.')
    : two
      ? t('fr.hk.press2', 'Press and hold {keys} now, both keys together, then let go. Nothing is recorded on this step.', { keys: keys })
      : t('fr.hk.press1', 'Press and hold {keys} now then let go. Nothing is recorded on this step.', { keys: keys });
}

function renderHotkeyResult() {
  if (!state.frHotkeyProven) return;
  const keys = hotkeyText();
  if (state.frPermsMissing > 0) {
    setLine($('fr-result'), t('fr.hk.heard_perm', 'Orvane heard {keys}. Allow the permission above so it works in your other apps, then press Next.', { keys: keys }), 'warn');
  } else {
    setLine($('fr-result'), t('fr.hk.works', 'It works. Orvane heard {keys}. Press Next.', { keys: keys }), 'ok');
  }
}

function onHotkeyTestFired() {
  if (!state.firstRunActive || state.frStep !== 3 || state.capturing) return;
  state.frHotkeyProven = true;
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
  if (state.frPermTimer == null) state.frPermTimer = global.setInterval(renderFirstRunPerms, PERM_POLL_MS);
}

function stopPermPoll() {
  if (state.frPermTimer != null) global.clearInterval(state.frPermTimer);
  state.frPermTimer = null;
}

async function renderFirstRunPerms() {
  let p = null;
  try {
    p = await call('get_mac_permissions');
  } catch (e) {
    p = null;
  }
  const box = $('fr-perms');
  const applicable = !!(p && p.applies) && state.frStep === 3 && state.firstRunActive;
  show(box, applicable);
  if (!applicable) {
    state.frPermsMissing = 0;
    state.frPermShape = '';
    stopPermPoll();
    if (state.frStep === 3) {
      updateNext();
      renderHotkeyResult();
    }
    return;
  }
  const rows = permissionRows(p);
  // Rebuilt only when something changed, so a poll does not steal focus.
  const shape = JSON.stringify([I18N.active, rows.map((r) => [r.granted, r.denied, state.frPermAsked.has(r.kind)])]);
  if (shape !== state.frPermShape) {
    state.frPermShape = shape;
    box.replaceChildren();
    for (const row of rows) box.appendChild(permissionRow(row));
  }
  state.frPermsMissing = rows.filter((r) => !r.granted).length;
  updateNext();
  renderHotkeyResult();
  if (state.frPermsMissing > 0) startPermPoll();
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
  const asked = state.frPermAsked.has(row.kind);
  const pane = asked || row.denied;
  const btn = make('button', '', pane ? t('fr.perm.open', 'Open the setting') : t('fr.perm.allow', 'Allow'));
  btn.type = 'button';
  btn.addEventListener('click', async () => {
    try {
      await call('request_mac_permission', { kind: row.kind, pane: pane });
    } catch (e) { /* the poll shows what the system did */ }
    state.frPermAsked.add(row.kind);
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
    { keys: hotkeyText(), lang: langName(state.current.primary_language) });
}

function onTryItResult(p) {
  const payload = p || {};
  const box = $('fr-try-box');
  const text = payload.text || '';
  box.textContent = text;
  setLang(box, urduLang(text, payload.language));
  if (state.firstRunActive && state.frStep === 4) call('arm_try_it', { on: true }).catch(() => {});
  const secondary = state.current && state.current.secondary_language ? langName(state.current.secondary_language) : null;
  const view = tryResultView(payload, state.current ? langName(state.current.primary_language) : '', secondary, hotkeyText());
  setLine($('fr-try-result'), view.text, view.kind);
  if (!text) {
    const back = $('fr-try-back');
    if (back.scrollIntoView) back.scrollIntoView({ block: 'center' });
  }
}

async function onFrDone() {
  state.firstRunActive = false;
  stopPermPoll();
  state.current.first_run_done = true;
  try {
    await call('save_settings', { settings: state.current });
  } catch (e) { /* the guide comes back on the next load */ }
  call('arm_try_it', { on: false }).catch(() => {});
  call('arm_hotkey_test', { on: false }).catch(() => {});
  await load();
}
