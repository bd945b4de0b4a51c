// Voice notes: a dropped audio file written out as text.

function fillVoiceNoteSlots() {
  if (!state.current) return;
  const sel = $('vn-slot');
  const before = sel.value;
  sel.replaceChildren();
  const slots = [state.current.primary_language, state.current.secondary_language].filter(Boolean);
  slots.forEach((lang, i) => {
    const opt = make('option', '', langName(lang));
    opt.value = String(i);
    opt.setAttribute('data-lang', lang);
    sel.appendChild(opt);
  });
  sel.value = slots.length > Number(before) && before !== '' ? before : '0';
  urduSelect(sel);
}

// This desktop's build writes no voice notes yet: the card says so (its intro) and invites no drop.
function voiceNotesAbsent() { return state.platform === 'linux'; }

function renderVoiceNoteIdle() {
  const absent = voiceNotesAbsent();
  show($('vn-slot').closest('.row'), !absent);
  setMsg($('vn-msg'), absent ? '' : t('vn.empty', 'No note written yet. Drop a file on this window to start.'), '');
}

async function onFileDrop(payload) {
  const paths = payload && Array.isArray(payload.paths) ? payload.paths : (Array.isArray(payload) ? payload : []);
  const path = paths[0];
  // The guide has no voice-note card on screen; a note being written takes no second one.
  if (!path || state.vnBusy || state.firstRunActive) return;
  state.vnBusy = true;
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
    state.vnWritten = true;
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
  state.vnBusy = false;
}

async function onVoiceNoteCopy() {
  if (await copyText($('vn-result').textContent)) showStatus(t('common.copied', 'Copied'), 'ok');
  else showStatus(t('common.copy_failed', 'Could not copy'), 'warn');
}
