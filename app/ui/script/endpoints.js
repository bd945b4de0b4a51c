// The cleanup card and the two endpoints of the user's own (cleanup, speech).

function ensureByo() {
  if (!state.current.byo) state.current.byo = { cleanup: false, stt: false, timeout_ms: 30000 };
  return state.current.byo;
}

function renderCleanup() {
  const c = state.current.cleanup || {};
  $('cleanup-level').value = c.level || 'rules';
  $('cl-fillers').checked = !!c.remove_fillers;
  $('cl-punct').checked = !!c.spoken_punctuation;
  $('cl-times').checked = !!c.format_times;
  $('cl-dashes').checked = !!c.strip_typographic_dashes;
  renderCleanupHint();
}

function renderCleanupHint() {
  if (!state.current) return;
  const level = (state.current.cleanup && state.current.cleanup.level) || 'rules';
  let hint;
  if (level === 'local_llm') {
    hint = tm('cleanup.hint.local_llm',
      'Repairs self-corrections and stumbles using a model that runs on this PC. It downloads about 1.2 GB the first time and adds a second or two per dictation. Your words stay on this PC.',
      'Repairs self-corrections and stumbles using a model that runs on this Mac. It downloads about 1.2 GB the first time and adds a second or two per dictation. Your words stay on this Mac.',
      'Repairs self-corrections and stumbles using a model that runs on this computer. It downloads about 1.2 GB the first time and adds a second or two per dictation. Your words stay on this computer.');
  } else if (level === 'byo') {
    hint = tm('cleanup.hint.byo',
      'Uses an endpoint you choose: a model running on this PC, or a service you already have an account with. Orvane sends your text there and nowhere else, and keeps no copy of it.',
      'Uses an endpoint you choose: a model running on this Mac, or a service you already have an account with. Orvane sends your text there and nowhere else, and keeps no copy of it.',
      'Uses an endpoint you choose: a model running on this computer, or a service you already have an account with. Orvane sends your text there and nowhere else, and keeps no copy of it.');
  } else {
    hint = tm('cleanup.hint.rules',
      'Fixed rules only: fillers, spoken punctuation, numbers and times. It uses no model, adds no delay, and keeps your words on this PC.',
      'Fixed rules only: fillers, spoken punctuation, numbers and times. It uses no model, adds no delay, and keeps your words on this Mac.',
      'Fixed rules only: fillers, spoken punctuation, numbers and times. It uses no model, adds no delay, and keeps your words on this computer.');
  }
  $('cleanup-hint').textContent = hint;
  show($('byo-panel'), level === 'byo');
}

function onCleanupLevel() {
  const level = $('cleanup-level').value;
  state.current.cleanup = Object.assign({}, state.current.cleanup, { level: level });
  // The pipeline routes by this switch, not by the level.
  ensureByo().cleanup = level === 'byo';
  renderCleanupHint();
  markDirty();
}

function onCleanupSwitch(field, id) {
  state.current.cleanup = Object.assign({}, state.current.cleanup);
  state.current.cleanup[field] = $(id).checked;
  markDirty();
}

const ENDPOINTS = {
  byo: {
    get: 'get_byo', save: 'save_byo', test: 'test_byo', clear: 'clear_byo',
    noKey: () => t('byo.no_key', 'No key stored. Local servers like Ollama and LM Studio do not need one.'),
    external: () => tm('byo.external',
      'This endpoint is not on this PC, so dictations cleaned up here go to the service you chose. That is the only way anything you dictate leaves {here}, and Orvane keeps no copy of it.',
      'This endpoint is not on this Mac, so dictations cleaned up here go to the service you chose. That is the only way anything you dictate leaves {here}, and Orvane keeps no copy of it.',
      'This endpoint is not on this computer, so dictations cleaned up here go to the service you chose. That is the only way anything you dictate leaves {here}, and Orvane keeps no copy of it.',
      { here: thisMachine() }),
    confirm: () => t('byo.remove_confirm', 'Remove the stored endpoint URL and key from {store}?', { store: credStore() }),
  },
  stt: {
    get: 'get_byo_stt', save: 'save_byo_stt', test: 'test_byo_stt', clear: 'clear_byo_stt',
    noKey: () => t('stt.no_key', 'No key stored. A transcription service will need one; a local server may not.'),
    external: () => tm('stt.external',
      'This endpoint is not on this PC, so Orvane sends your RECORDED AUDIO to the service you chose, not just the text. Orvane keeps no copy of it. Turn this off and Orvane transcribes what you say on this PC.',
      'This endpoint is not on this Mac, so Orvane sends your RECORDED AUDIO to the service you chose, not just the text. Orvane keeps no copy of it. Turn this off and Orvane transcribes what you say on this Mac.',
      'This endpoint is not on this computer, so Orvane sends your RECORDED AUDIO to the service you chose, not just the text. Orvane keeps no copy of it. Turn this off and Orvane transcribes what you say on this computer.'),
    confirm: () => t('stt.remove_confirm', 'Remove the stored speech endpoint URL and key from {store}?', { store: credStore() }),
  },
};

function renderEndpoint(name, info) {
  state.lastEndpoint[name] = info;
  $(name + '-url').value = info.base_url || '';
  $(name + '-model').value = info.model || '';
  $(name + '-key').value = '';
  renderEndpointTexts(name);
}

// The sentences only: what the user typed stays.
function renderEndpointTexts(name) {
  const info = state.lastEndpoint[name];
  if (!info) return;
  $(name + '-keynote').textContent = info.has_key
    ? t('endpoint.key_stored', 'A key is stored. Leave the field blank to keep it, type a new one to replace it, or use Remove to clear the whole endpoint.')
    : ENDPOINTS[name].noKey();
  const box = $(name + '-external');
  const external = !!(info.configured && info.external);
  box.textContent = external ? ENDPOINTS[name].external() : '';
  box.classList.toggle('show', external);
}

// A store call: the keyring may first ask its own question (unlock it, or a password
// for a new one), so a slow answer says what it waits for.
function storeCall(name, cmd, args) {
  const msg = $(name + '-msg');
  let waiting = false;
  const timer = global.setTimeout(() => {
    waiting = true;
    setMsg(msg, t('endpoint.store_waiting', 'Waiting for {store}: it may be asking for your password.', { store: credStore() }), '');
  }, 400);
  return call(cmd, args).finally(() => {
    global.clearTimeout(timer);
    if (waiting) setMsg(msg, '', '');
  });
}

async function loadEndpoint(name) {
  try {
    renderEndpoint(name, await storeCall(name, ENDPOINTS[name].get));
  } catch (e) {
    setMsg($(name + '-msg'), t('endpoint.read_failed', 'Could not read the stored endpoint: {err}', { err: errText(e) }), 'warn');
  }
}

async function onEndpointSave(name) {
  const msg = $(name + '-msg');
  setMsg(msg, t('common.saving', 'Saving…'), '');
  try {
    const info = await storeCall(name, ENDPOINTS[name].save, {
      baseUrl: $(name + '-url').value, model: $(name + '-model').value, key: $(name + '-key').value, clearKey: false,
    });
    renderEndpoint(name, info);
    setMsg(msg, t('endpoint.saved', 'Saved to {store}', { store: credStore() }), 'ok');
  } catch (e) {
    setMsg(msg, errText(e), 'warn');
  }
}

async function onEndpointTest(name) {
  const msg = $(name + '-msg');
  setMsg(msg, t('endpoint.asking', 'Asking the endpoint…'), '');
  try {
    const r = await call(ENDPOINTS[name].test);
    // The colour follows the verdict, never the (translated) words.
    setMsg(msg, r.message, r.ok ? 'ok' : 'warn');
  } catch (e) {
    setMsg(msg, errText(e), 'warn');
  }
}

async function onEndpointRemove(name) {
  if (!global.confirm(ENDPOINTS[name].confirm())) return;
  const msg = $(name + '-msg');
  try {
    renderEndpoint(name, await storeCall(name, ENDPOINTS[name].clear));
    setMsg(msg, t('endpoint.removed', 'Removed'), 'ok');
  } catch (e) {
    setMsg(msg, errText(e), 'warn');
  }
}

function renderSttMode() {
  if (!state.current) return;
  $('stt-mode').value = state.current.byo && state.current.byo.stt ? 'byo' : 'local';
  renderSttHint();
}

function renderSttHint() {
  const byo = $('stt-mode').value === 'byo';
  show($('stt-panel'), byo);
  $('stt-hint').textContent = byo
    ? t('stt.hint.byo', 'Your audio is sent to the endpoint you name below.')
    : t('stt.hint.local', 'Orvane transcribes your speech on this device and does not send it anywhere.');
  if (state.current) ensureByo().stt = byo;
}
