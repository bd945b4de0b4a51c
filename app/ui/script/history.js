// Recent dictations: the switch, the list and wiping it.

async function loadHistory() {
  const fresh = await call('get_settings');
  $('hist-box').checked = !!fresh.history_enabled;
  if (state.current) state.current.history_enabled = fresh.history_enabled;
  show($('hist-offnote'), !!fresh.history_enabled);
  const entries = await call('get_history');
  state.historyEntries = Array.isArray(entries) ? entries : [];
  renderHistory();
}

function renderHistory() {
  const on = $('hist-box').checked;
  const list = $('hist-list');
  const btn = $('hist-toggle');
  list.replaceChildren();
  if (state.historyEntries.length === 0) {
    list.appendChild(make('p', 'hint', on
      ? t('hist.empty.on', 'Nothing yet. Your next dictation will appear here.')
      : t('hist.empty.off', 'Not keeping recent dictations.')));
    btn.disabled = true;
    btn.textContent = on ? t('hist.none_yet', 'Nothing kept yet') : t('hist.not_keeping', 'Not keeping them');
    state.historyOpen = false;
    show(list, false);
    return;
  }
  for (const entry of state.historyEntries) {
    const row = make('div', 'hrow');
    row.appendChild(make('span', 'htime', formatDate(entry.at_unix_secs, regionTag(state.region))));
    const text = outside(make('span', 'htext', cutText(entry.text)));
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
  btn.textContent = state.historyOpen ? t('hist.hide', 'Hide them') : t('hist.show_n', 'Show them ({n})', { n: state.historyEntries.length });
  show(list, state.historyOpen);
}

function onHistoryToggle() {
  if (state.historyEntries.length === 0) return;
  state.historyOpen = !state.historyOpen;
  renderHistory();
}

async function onHistorySwitch() {
  const box = $('hist-box');
  const on = box.checked;
  if (!on && !global.confirm(t('hist.off_confirm', 'Stop keeping recent dictations, and delete the ones already saved?'))) {
    box.checked = true;
    return;
  }
  state.current.history_enabled = on;
  try {
    showOutcome(await call('save_settings', { settings: state.current }));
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
