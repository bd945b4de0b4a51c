// Connects every control and core event to its handler, once at start.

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
  state.guide = {};
  state.places = {
    manager: { msg: $('manager-msg'), restart: $('manager-restart'), restartWrap: $('manager-restart-row'), progress: $('manager-progress') },
  };
  for (const name of ['languages', 'model']) {
    state.guide[name] = {
      box: $('guide-' + name), text: $('guide-' + name + '-text'), action: $('guide-' + name + '-action'), keep: false, busy: false,
    };
    state.places[name] = {
      msg: $('guide-' + name + '-msg'), restart: $('guide-' + name + '-restart'), restartWrap: $('guide-' + name + '-restart'),
      progress: $('guide-' + name + '-progress'),
    };
    state.guide[name].action.addEventListener('click', () => runGuide(name));
    state.places[name].restart.addEventListener('click', () => restartNow(name));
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
    if (!state.current) return;
    state.current.theme = $('theme').value;
    applyTheme(state.current.theme);
    call('save_settings', { settings: state.current }).catch(() => {});
  });

  // first run
  $('fr-primary').addEventListener('change', () => onFrLanguage('primary', $('fr-primary').value));
  $('fr-secondary').addEventListener('change', () => onFrLanguage('secondary', $('fr-secondary').value));
  $('fr-get').addEventListener('click', onFrGet);
  $('fr-next').addEventListener('click', () => {
    if (!$('fr-next').disabled && state.frStep < 4) showFirstRunStep(state.frStep + 1);
  });
  $('fr-back').addEventListener('click', () => {
    if (state.capturing) endCapture(false);
    if (state.frStep > 1) showFirstRunStep(state.frStep - 1);
  });
  $('fr-done').addEventListener('click', onFrDone);
  $('fr-hk-change').addEventListener('click', () => {
    if (!state.capturing) {
      state.frHotkeyProven = false;
      setLine($('fr-result'), '');
      $('fr-next').disabled = true;
    }
    beginCapture($('fr-hk-change'));
  });
  $('fr-try-back').addEventListener('click', () => {
    state.frHotkeyProven = false;
    showFirstRunStep(3);
  });
  $('fr-hist-box').addEventListener('change', () => {
    state.current.history_enabled = $('fr-hist-box').checked;
    call('save_settings', { settings: state.current }).catch(() => {});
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
    state.current.hotkey = Object.assign({}, state.current.hotkey, { toggle: $('hk-toggle').checked });
    renderHotkeyRow();
    markDirty();
  });
  $('hk-instant').addEventListener('change', () => {
    state.current.instant_capture = $('hk-instant').checked;
    markDirty();
  });
  doc.addEventListener('keydown', onCaptureKeyDown, true);
  doc.addEventListener('keyup', onCaptureKeyUp, true);
  $('as-box').addEventListener('change', onAutostart);
  $('pill-shows').addEventListener('change', () => {
    state.current.pill = Object.assign({}, state.current.pill, { shows: $('pill-shows').value });
    renderPillNote();
    markDirty();
  });
  $('pill-size').addEventListener('change', () => {
    state.current.pill = Object.assign({}, state.current.pill, { scale_percent: parseInt($('pill-size').value, 10) });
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
    if (state.check.on) stopCheck(t('st.left', 'Check stopped because Orvane lost focus. Start it again when you are ready.'));
  });
  global.addEventListener('pagehide', disarmAll);
  global.addEventListener('beforeunload', disarmAll);

  on('hotkey-live', () => {
    if (state.firstRunActive && state.frStep === 3) renderHotkeyStep();
    // The CPU measurement, if the guide showed it, is over by now.
    if (state.firstRunActive) loadModelStatus().catch(() => {});
  });
  on('hotkey-test-fired', onHotkeyTestFired);
  on('try-it-result', onTryItResult);
  on('model-download-progress', onDownloadProgress);
  on('model-download-done', onDownloadDone);
  on('autostart-ask', onAutostartAsk);
  on('self-test-result', onSelfTestResult);
  on(FILE_DROP_EVENT, onFileDrop);
}
