// The model card: the pair advice, the list of models, downloads and selection.

function placeOf(name) { return state.places[name] || state.places.manager; }
function placeName(name) { return state.places[name] ? name : 'manager'; }

// A message beside one model's row, kept across redraws of the list until that row starts again.
function sayInRow(id, text, kind) {
  state.rowMsgs.set(id, { text: text, kind: kind });
  for (const row of global.document.querySelectorAll('.mrow')) {
    if (row.getAttribute('data-id') === id) setMsg(row.querySelector('.row-msg'), text, kind);
  }
}

function sayIn(name, text, kind) {
  const key = placeName(name);
  setMsg(state.places[key].msg, text, kind);
  const g = state.guide[key];
  if (g) {
    g.keep = !!text;
    if (text) show(g.box, true);
    g.box.classList.toggle('good', !!text && kind === 'ok');
  }
}

function offerRestart(name, visible) {
  const key = placeName(name);
  const p = state.places[key];
  show(p.restartWrap, visible);
  p.restart.disabled = false;
  p.restart.textContent = t('common.restart_orvane', 'Restart Orvane now');
  hideDuplicateAction(key);
}

// No two identical restart buttons side by side.
function hideDuplicateAction(key) {
  const g = state.guide[key];
  if (g && state.advice && state.advice.fix === 'restart' && isShown(state.places[key].restartWrap)) show(g.action, false);
}

function restartNow(name) {
  const key = placeName(name);
  const p = state.places[key];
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
      'Orvane could not restart itself. Quit it from the menu bar and open it again.',
      'Orvane could not restart itself. Quit it from the system tray and open it again.'), 'warn');
  }, RESTART_GRACE_MS);
}

function pairArgs() {
  return { primary: state.current.primary_language, secondary: state.current.secondary_language || null };
}

function pairNames() {
  return [state.current.primary_language, state.current.secondary_language].filter(Boolean).map(langName);
}

async function refreshPairAdvice() {
  if (!state.current) return;
  try {
    state.advice = await call('get_pair_advice', pairArgs());
  } catch (e) {
    state.advice = null;
  }
  renderGuide('languages');
  renderGuide('model');
  renderWarning();
}

function renderGuide(name) {
  const g = state.guide[name];
  const owed = !!state.advice && state.advice.fix !== 'fine';
  show(g.box, owed || g.keep || g.busy);
  g.text.textContent = owed ? (state.advice.message || '') : '';
  if (g.busy) return;
  const withAction = owed && !!state.advice.action;
  show(g.action, withAction);
  if (withAction) {
    g.action.textContent = state.advice.action;
    g.action.disabled = false;
  }
  hideDuplicateAction(name);
}

async function savePair() {
  try {
    const outcome = await call('save_settings', { settings: state.current });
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
  const g = state.guide[name];
  if (!state.advice || g.busy) return;
  const a = state.advice;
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
  g.busy = Array.from(state.downloads.values()).some((r) => r.origin === name);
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
  if (state.downloads.has(entry.id)) {
    sayIn(key, t('dl.already', '{file} is already downloading.', { file: entry.file }), '');
    return false;
  }
  const rec = { origin: origin, file: entry.file, bytes: entry.bytes, select: select, last: null, inRow: !!row };
  state.rowMsgs.delete(entry.id);
  if (row) setMsg(row.querySelector('.row-msg'), '');
  state.downloads.set(entry.id, rec);
  const block = progressBlock(entry.id, rec);
  if (row) row.appendChild(block);
  else state.places[key].progress.replaceChildren(block);
  try {
    await call('download_model', { id: entry.id, select: select });
    return true;
  } catch (e) {
    state.downloads.delete(entry.id);
    blocksOf(entry.id).forEach((b) => b.remove());
    const text = t('dl.not_started', 'The download of {file} did not start: {err}', { file: entry.file, err: errText(e) });
    if (row) sayInRow(entry.id, text, 'err');
    else sayIn(key, text, 'err');
    return false;
  }
}

function onDownloadProgress(p) {
  if (!p) return;
  const rec = state.downloads.get(p.id);
  if (!rec) return;
  rec.last = p;
  if (rec.origin === 'wizard') drawWizardProgress(rec);
  else blocksOf(p.id).forEach((b) => paintBlock(b, rec));
}

async function onDownloadDone(d) {
  if (!d) return;
  const rec = state.downloads.get(d.id);
  if (rec && rec.origin === 'wizard') {
    await onWizardDone(d.id, d);
    return;
  }
  state.downloads.delete(d.id);
  blocksOf(d.id).forEach((b) => b.remove());
  // A download this page did not start reports in the model list's place.
  const key = rec ? placeName(rec.origin) : 'manager';
  const file = rec ? rec.file : d.id;
  if (state.guide[key]) state.guide[key].busy = false;
  if (!d.ok) {
    const text = downloadFailure(file, d.error, received(rec));
    // The user clicked a row of the list: the reason goes beside that row.
    if (rec && rec.inRow) sayInRow(d.id, text, 'err');
    else sayIn(key, text, 'err');
  } else {
    sayIn(key, t('dl.done', '{file} is downloaded.', { file: file }), 'ok');
    if (d.selectable) await selectAndReport(d.id, file, key);
  }
  if (state.listOpen) refreshModels();
  try {
    const status = await loadModelStatus();
    if (!state.firstRunActive) renderInstalled(status.has_stt_model);
  } catch (e) { /* the Installed row keeps what it said */ }
  await refreshPairAdvice();
  if (d.ok && !d.selectable && state.advice) {
    if (state.advice.fix === 'restart') {
      sayIn(key, t('dl.done', '{file} is downloaded.', { file: file }) + ' ' + (state.advice.message || ''), 'ok');
      if (!state.advice.select_first) offerRestart(key, true);
    } else if (state.advice.fix === 'fine') {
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
  if (state.listOpen) refreshModels();
  await refreshPairAdvice();
}

async function rereadModel() {
  try {
    const fresh = await call('get_settings');
    state.current.model = fresh.model;
  } catch (e) { /* keep what the page had */ }
}

function reportSelect(name, outcome, file) {
  offerRestart(name, false);
  const r = selectReport(outcome || {}, file, state.current.model);
  sayIn(name, r.text, r.kind);
  if (r.then === 'restart') call('restart_app').catch(() => {});
  if (r.then === 'offer') offerRestart(name, true);
}

function renderInstalled(has) {
  $('model-installed').textContent = has ? t('model.installed.yes', 'Yes') : t('model.installed.no', 'Not installed');
}

function renderSelectedModel() {
  if (!state.current) return;
  $('model-selected').textContent = state.current.model || t('model.auto', 'Auto (recommended for {here})', { here: thisMachine() });
  show($('use-auto'), !!state.current.model);
}

function renderManageLabel() {
  $('manage').textContent = state.listOpen ? t('mm.hide', 'Hide models') : t('mm.manage', 'Manage models');
}

function onManage() {
  state.listOpen = !state.listOpen;
  renderManageLabel();
  const list = $('model-list');
  show(list, state.listOpen);
  if (state.listOpen) {
    list.replaceChildren(make('p', 'hint', t('common.loading', 'Loading…')));
    refreshModels();
  } else {
    setMsg(state.places.manager.msg, '');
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
    if (state.listOpen) refreshModels();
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
  if (!state.listOpen) return;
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
  row.setAttribute('data-id', m.id);
  const head = make('div', 'mhead');
  const fileName = outside(make('span', 'mfile', m.file));
  fileName.setAttribute('dir', 'ltr');
  head.appendChild(fileName);
  head.appendChild(tag(MB(m.bytes)));
  head.appendChild(tag(m.multilingual ? t('mm.tag.all', 'All languages') : t('mm.tag.english', 'English only')));
  const fileState = fileStateTag(m);
  head.appendChild(tag(fileState.text, fileState.kind));
  if (m.selected) head.appendChild(tag(t('mm.tag.in_use', 'In use'), 'good'));
  if (m.own_pick === false) head.appendChild(tag(fitTag(m.fit), 'warn'));
  row.appendChild(head);
  if (Array.isArray(m.accuracy) && m.accuracy.length) {
    row.appendChild(make('p', 'hint', t('mm.for', 'For the languages you chose: ') + commaList(pairNames())));
    const ul = make('ul');
    for (const line of m.accuracy) {
      const li = outside(make('li', '', line));
      li.setAttribute('dir', 'auto');
      ul.appendChild(li);
    }
    row.appendChild(ul);
  }
  if (m.own_pick === false && m.fit_reason) {
    row.appendChild(outside(make('p', 'warntext', t('mm.fit_line', 'On {here}: {reason}.', { here: thisMachine(), reason: m.fit_reason }))));
  }
  const actions = modelActions(m, row);
  if (actions) row.appendChild(actions);
  if (state.downloads.has(m.id)) row.appendChild(progressBlock(m.id, state.downloads.get(m.id)));
  const msg = outside(make('p', 'msg row-msg'));
  msg.setAttribute('aria-live', 'polite');
  msg.setAttribute('dir', 'auto');
  const said = state.rowMsgs.get(m.id);
  setMsg(msg, said ? said.text : '', said ? said.kind : '');
  row.appendChild(msg);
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
    const b = button(state.downloads.has(m.id) ? t('dl.downloading', 'Downloading…') : idle, 'primary');
    b.disabled = state.downloads.has(m.id);
    b.addEventListener('click', async () => {
      b.disabled = true;
      b.textContent = t('dl.downloading', 'Downloading…');
      setMsg(state.places.manager.msg, '');
      // A selection is judged against the saved pair when the file lands.
      await savePairIfDirty();
      const started = await startDownload({ id: m.id, file: m.file, bytes: m.bytes }, 'manager', true, row);
      if (!started && !state.downloads.has(m.id)) {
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
      setMsg(state.places.manager.msg, '');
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
