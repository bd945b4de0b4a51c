// The about card: version, manual, notices, diagnostic log; disarming on leave.

function renderAbout() {
  if (!state.appInfo) return;
  $('about-version').textContent = 'Orvane ' + state.appInfo.version;
  $('about-data').textContent = state.appInfo.data_dir || '';
  $('about-log').textContent = state.appInfo.log_path || '';
  $('about-oss').textContent = t('about.oss', 'Speech recognition by whisper.cpp; local cleanup by llama.cpp. Every other component, its licence and the upstream copyright notices are listed below.');
  renderNoticesLabel();
}

function renderNoticesLabel() {
  $('oss-toggle').textContent = state.noticesOpen ? t('about.oss_hide', 'Hide third-party notices') : t('about.oss_show', 'Show third-party notices');
}

async function onNoticesToggle() {
  const btn = $('oss-toggle');
  if (state.noticesText == null) {
    btn.disabled = true;
    try {
      state.noticesText = String(await call('get_third_party_notices'));
    } catch (e) {
      state.noticesText = t('about.oss_failed', 'The third-party notices could not be read: {err}', { err: errText(e) });
    }
    btn.disabled = false;
  }
  state.noticesOpen = !state.noticesOpen;
  $('oss-box').textContent = state.noticesText;
  show($('oss-box'), state.noticesOpen);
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
  if (state.disarmed) return;
  state.disarmed = true;
  for (const cmd of ['arm_self_test', 'arm_try_it', 'arm_hotkey_test']) call(cmd, { on: false }).catch(() => {});
}
