// The one channel to the core: the shell's command call and event subscription.

function shell() { return global.appShell; }

function call(cmd, args) {
  const s = shell();
  if (!s || typeof s.invoke !== 'function') return Promise.reject('the window shell is not available');
  return s.invoke(cmd, args || {});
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
