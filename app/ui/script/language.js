// The interface language: the picker and globe menu, the switch and the redraw.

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

// Saves the new language first: the core words some texts itself, and the
// redraw asks it for them.
async function chooseUiLanguage(code) {
  let failed = null;
  if (state.current) {
    state.current.ui_language = code;
    try {
      const fresh = await call('get_settings');
      fresh.ui_language = code;
      await call('save_settings', { settings: fresh });
    } catch (e) {
      failed = e;
    }
  }
  // The key names come from the core's one table, in the language it now speaks.
  try {
    const info = await call('get_app_info');
    state.platformNames = new Map((info.key_names || []).map((p) => [Number(p[0]), String(p[1])]));
  } catch (e) { /* the names already shown stay */ }
  await I18N.use(code, { platform: state.platform });
  repaint();
  if (failed) showStatus(t('globe.save_failed', 'The language changed, but it could not be saved: {err}', { err: errText(failed) }), 'warn');
}

// Everything the script wrote, written again in the language now on screen.
function repaint() {
  renderLanguageControls();
  if (!state.current) return;
  if (state.capturing) endCapture(false);
  renderLangPickers();
  loadModelStatus().then((s) => { if (!state.firstRunActive) renderInstalled(s.has_stt_model); }).catch(() => {});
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
  buildSamples();
  if (!state.vnWritten && !state.vnBusy) renderVoiceNoteIdle();
  if (state.listOpen) refreshModels();
  refreshPairAdvice();
}
