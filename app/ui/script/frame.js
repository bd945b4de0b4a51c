// The frame around the cards: first load, rail, footer, status poll and Save.

function applyTheme(theme) {
  const root = global.document.documentElement;
  if (theme === 'dark' || theme === 'light') root.setAttribute('data-theme', theme);
  else root.removeAttribute('data-theme');
}

function showSection(name) {
  state.section = name;
  if (state.check.on && name !== 'model') stopCheck('');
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
    state.current = await call('get_settings');
    state.appInfo = await call('get_app_info');
  } catch (e) {
    loadFailed(e);
    return;
  }
  // The shell knows the desktop it runs on; the core's answer only stands in when it says nothing.
  state.platform = shellPlatform() || infoPlatform(state.appInfo.platform);
  state.isMac = state.platform === 'mac';
  state.platformNames = new Map((state.appInfo.key_names || []).map((p) => [Number(p[0]), String(p[1])]));
  state.region = state.appInfo.region || '';
  if (!state.i18nReady) {
    await I18N.use(state.current.ui_language || '', { platform: state.platform });
    state.i18nReady = true;
  }
  buildSamples();
  renderLanguageControls();
  applyTheme(state.current.theme);
  $('theme').value = state.current.theme || 'system';
  renderLangPickers();
  try {
    await loadModelStatus();
  } catch (e) {
    loadFailed(e);
    return;
  }
  renderInstalled(state.appInfo.has_model);
  renderSelectedModel();
  renderHotkeyRow();
  if (!state.capturing) $('hk-hint').textContent = hotkeyHint();
  $('hk-toggle').checked = !!(state.current.hotkey && state.current.hotkey.toggle);
  $('hk-instant').checked = !!state.current.instant_capture;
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
  if (!state.appInfo) return;
  const footer = $('footer-text');
  ownText(footer, 'Orvane ' + state.appInfo.version);
  footer.title = state.appInfo.settings_path || '';
}

// Status line: asked every 2000 ms for the life of the page.
function startStatusPoll() {
  if (state.pollStarted) return;
  state.pollStarted = true;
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
  if (!s || state.firstRunActive) {
    show(line, false);
    state.statusFix = null;
    return;
  }
  line.textContent = s.sentence || '';
  line.disabled = !!s.ready || !fixAction(s.fix || null, state.isMac);
  line.classList.toggle('ready', !!s.ready);
  line.classList.toggle('fix', !s.ready);
  state.statusFix = s.ready ? null : (s.fix || null);
  show(line, true);
}

async function onStatusClick() {
  const action = fixAction(state.statusFix, state.isMac);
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
    await call('save_dictionary', { dict: { entries: state.dictEntries } });
    const outcome = await call('save_settings', { settings: state.current });
    showOutcome(outcome);
  } catch (e) {
    showStatus(t('save.failed', "Couldn't save: {err}", { err: errText(e) }), 'err');
    btn.disabled = false;
  }
}

function showOutcome(o) {
  const view = outcomeView(o, state.advice != null);
  if (view.restart) {
    showStatus(view.footer, 'ok');
    call('restart_app').catch(() => {});
    return;
  }
  show($('restart-notice'), view.notice);
  state.lastWarning = (o && o.warning) || null;
  renderWarning();
  for (const name of Object.keys(state.guide)) state.guide[name].keep = false;
  refreshPairAdvice();
  showStatus(view.footer, 'ok');
}

function renderWarning() {
  const box = $('lang-warning');
  const text = state.advice == null ? state.lastWarning : null;
  box.textContent = text || '';
  show(box, !!text);
}
