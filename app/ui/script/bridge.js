// The one channel to the core: the shell's command call and event subscription.

function shell() { return global.appShell; }

function call(cmd, args) {
  const s = shell();
  if (!s || typeof s.invoke !== 'function') return Promise.reject('the window shell is not available');
  return s.invoke(cmd, args || {});
}

// The platform the shell says the pages run on ("linux", "mac"), or '' when it says none.
function shellPlatform() {
  const s = shell();
  return s && typeof s.platform === 'string' ? s.platform : '';
}

// The page's platform word for the core's `get_app_info` platform ("macos" -> "mac"), '' for none it knows.
function infoPlatform(word) {
  if (word === 'macos') return 'mac';
  return word === 'linux' ? 'linux' : '';
}

function errText(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
}

function on(event, handler) {
  const s = shell();
  if (!s || typeof s.listen !== 'function') return;
  Promise.resolve(s.listen(event, (e) => handler(e && typeof e === 'object' && 'payload' in e ? e.payload : e))).catch(() => {});
}

const FILE_DROP_EVENT = 'shell:file-drop';
