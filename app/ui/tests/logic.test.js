'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, plain, diskFiles } = require('./support/page.js');

// The key names get_app_info sends on macOS.
const MAC_KEYS = [[0x11, 'Control'], [0xA2, 'Control'], [0xA3, 'Right Control'], [0x12, 'Option'], [0xA4, 'Option'],
  [0xA5, 'Right Option'], [0x10, 'Shift'], [0xA0, 'Shift'], [0xA1, 'Right Shift'], [0x5B, 'Command'], [0x5C, 'Right Command']];

function page(mac = true, region = '') {
  const p = loadPage();
  p.UI.setPlatform(mac, mac ? MAC_KEYS : [], region);
  return p.UI;
}

test('sizes: GB from 10^9 bytes with two decimals, else whole MB, Latin digits', () => {
  const UI = page();
  const rows = [[999999999, '1000 MB'], [1e9, '1.00 GB'], [1.62e9, '1.62 GB'], [148e6, '148 MB'], [0, '0 MB'], [1285000000, '1.29 GB']];
  for (const [bytes, want] of rows) assert.equal(UI.formatSize(bytes, ''), want, String(bytes));
  assert.equal(UI.formatSize(1.5e9, 'fr-FR'), '1,50 GB');
  assert.equal(UI.formatSize(1.5e9, 'ar-EG'), '1.50 GB');
  assert.equal(UI.formatSize(1.5e9, 'not a locale!'), '1.50 GB', 'a refused region falls back');
});

test('dates follow the region with Latin digits; a refused region falls back', () => {
  const UI = page();
  const at = Date.UTC(2024, 2, 9, 14, 5) / 1000;
  for (const region of ['ar-EG', 'hi-IN', 'fa-IR', 'en-US', 'de-DE', '', '??']) {
    const text = UI.formatDate(at, region);
    if (region !== 'fa-IR') assert.match(text, /2024/, region); // that region counts years its own way
    assert.doesNotMatch(text, /[\u0660-\u0669\u06F0-\u06F9\u0966-\u096F]/, region + ': ' + text);
  }
});

test('progress lines and bar widths', () => {
  const UI = page();
  const rec = { file: 'ggml-small.bin', bytes: 487601967, last: null };
  assert.equal(UI.progressText(rec), 'Starting the download of ggml-small.bin (488 MB)…');
  assert.equal(UI.barWidth(rec), '0%');
  rec.last = { id: 'x', downloaded: 250e6, total: 487601967, percent: 51.27 };
  assert.equal(UI.progressText(rec), '250 MB of 488 MB · 51%');
  assert.equal(UI.barWidth(rec), '51.3%');
  rec.last = { id: 'x', downloaded: 1.2e9, total: null, percent: null };
  assert.equal(UI.progressText(rec), '1.20 GB downloaded');
  assert.equal(UI.barWidth(rec), '0%');
});

test('lists, quotes, language names and picker labels', () => {
  const UI = page();
  assert.equal(UI.andList([]), '');
  assert.equal(UI.andList(['', null, 'Urdu']), 'Urdu');
  assert.equal(UI.andList(['Arabic', 'Urdu']), 'Arabic and Urdu');
  assert.equal(UI.andList(['A', '', 'B', 'C']), 'A, B and C');
  assert.equal(UI.quoteFor('fr', 'Utiliser'), '«\u00A0Utiliser\u00A0»');
  assert.equal(UI.quoteFor('es', 'Usar'), '«Usar»');
  assert.equal(UI.quoteFor('ar', 'x'), '«x»');
  assert.equal(UI.quoteFor('en', 'Use this model'), '“Use this model”');
  assert.equal(UI.pickerLabel('Spanish'), 'Español · Spanish');
  assert.equal(UI.pickerLabel('English'), 'English');
  assert.equal(UI.langName('Bengali'), 'Bengali');
  assert.equal(UI.codeLangName('ur'), 'Urdu');
  assert.equal(UI.codeLangName('xx'), 'xx');
});

test('the Urdu face follows the pill label, else the letters of Urdu that Arabic lacks', () => {
  const UI = page();
  const rows = [
    ['anything', 'UR', 'ur'],
    ['آج موسم اچھا ہے', 'AR', ''],
    ['آج موسم اچھا ہے', 'AUTO', 'ur'],
    ['آج موسم اچھا ہے', undefined, 'ur'],
    ['الطقس جميل جدا اليوم', undefined, ''],
    ['hello', '', ''],
    ['ٹ', null, 'ur'],
  ];
  for (const [text, code, want] of rows) assert.equal(UI.urduLang(text, code), want, `${text} ${code}`);
});

test('key labels: the platform names first, then the page table, then the hex code', () => {
  const mac = page(true);
  assert.equal(mac.chordText([0xA2, 0x5B]), 'Control + Command');
  assert.equal(mac.vkLabel(0x14), 'Caps Lock');
  assert.equal(mac.vkLabel(0x86), 'F23');
  assert.equal(mac.vkLabel(0x41), 'key 0x41');
  assert.equal(mac.vkLabel(0xDE), 'key 0xDE');
  const pc = page(false);
  assert.equal(pc.chordText([0xA2, 0x5B]), 'Left Ctrl + Left Windows');
});

test('hotkey capture: modifiers only, at most two, committed on the first release', () => {
  const UI = page();
  const run = (events) => {
    const captured = [];
    for (const [type, code] of events) {
      if (type === 'down') {
        const v = UI.captureKeyDown(captured, code, code);
        if (v === 'cancel') return { cancelled: true, captured };
        if (v === 'add') captured.push(UI.CODE_TO_VK[code]);
      } else if (UI.captureKeyUp(captured) === 'commit') {
        return { committed: true, captured };
      }
    }
    return { open: true, captured };
  };
  assert.deepEqual(plain(run([['down', 'ControlLeft'], ['down', 'MetaLeft'], ['down', 'AltLeft'], ['up', 'AltLeft']])),
    { committed: true, captured: [0xA2, 0x5B] });
  assert.deepEqual(plain(run([['down', 'KeyA'], ['up', 'KeyA'], ['down', 'ControlLeft'], ['down', 'KeyB'], ['up', 'KeyB']])),
    { committed: true, captured: [0xA2] });
  assert.deepEqual(plain(run([['down', 'ControlLeft'], ['down', 'ControlLeft'], ['down', 'Escape']])),
    { cancelled: true, captured: [0xA2] });
  assert.deepEqual(plain(run([['down', 'CapsLock'], ['up', 'CapsLock']])), { committed: true, captured: [0x14] });
  assert.deepEqual(plain(run([['up', 'KeyQ']])), { open: true, captured: [] });
  assert.equal(UI.captureKeyDown([], 'Digit1', '1'), 'ignore');
});

test('hotkey warnings: Shift first, Alt only off the Mac, else the Save hint', () => {
  const mac = page(true);
  const pc = page(false);
  assert.equal(mac.hotkeyWarning([0xA2, 0xA0]), 'Shift is used to dictate in your other language.');
  assert.equal(mac.hotkeyWarning([0xA4]), 'Press Save to apply. This takes effect immediately, no restart.');
  assert.match(pc.hotkeyWarning([0xA4]), /^Alt opens menus/);
  assert.equal(pc.hotkeyWarning([0x10, 0xA4]), 'Shift is used to dictate in your other language.');
});

test('pill note and the extra size entry', () => {
  const UI = page();
  assert.equal(UI.pillNote('both', 125), '');
  assert.match(UI.pillNote('both', 75), /^At this size the pill shows the sound level/);
  assert.match(UI.pillNote('language', 60), /^The sound level is not shown.* At this size/);
  assert.match(UI.pillNote('wave', 50), /^The language is not shown[^]*moment you press\.$/);
  assert.match(UI.pillNote('hidden', 50), /^Nothing appears[^]*normal size\.$/);
  assert.equal(UI.pillSizeExtra(125), null);
  assert.deepEqual(plain(UI.pillSizeExtra(60)), { value: '60', label: '60%' });
});

test('launch at login: what each state shows, and a refused wish', () => {
  const UI = page(true);
  const v = (state, wish = null) => plain(UI.autostartView(state, wish));
  assert.deepEqual({ ...v('unavailable'), note: '' }, { hidden: true, checked: false, disabled: false, note: '' });
  assert.equal(v('on').checked, true);
  assert.match(v('on').note, /^On\. Orvane opens in the menu bar/);
  assert.equal(v('policy-on').checked, true);
  assert.equal(v('policy-off').disabled, true);
  assert.match(v('policy-off').note, /organisation/);
  const pending = v('off-task-manager', true);
  assert.deepEqual([pending.checked, pending.disabled], [false, true]);
  assert.match(pending.note, /^macOS did not make that change\. macOS needs your approval first\./);
  assert.doesNotMatch(v('on', true).note, /did not make/);
  assert.doesNotMatch(v('unavailable', true).note, /did not make/);
});

test('status fixes and save outcomes', () => {
  const UI = page();
  assert.deepEqual(plain(UI.fixAction('download_model')), { section: 'model' });
  assert.deepEqual(plain(UI.fixAction('change_model')), { section: 'model' });
  assert.deepEqual(plain(UI.fixAction('allow_hotkey')), { kind: 'input_monitoring' });
  assert.deepEqual(plain(UI.fixAction('turn_on_typing')), { kind: 'accessibility' });
  assert.equal(UI.fixAction(null), null);
  // This desktop has no typing or keyboard grant to open; the microphone and the model still lead somewhere.
  for (const fix of ['turn_on_typing', 'allow_hotkey']) assert.equal(UI.fixAction(fix, false), null, fix);
  assert.deepEqual(plain(UI.fixAction('allow_microphone', false)), { kind: 'microphone' });
  assert.deepEqual(plain(UI.fixAction('download_model', false)), { section: 'model' });
  assert.deepEqual(plain(UI.fixAction('allow_hotkey', true)), { kind: 'input_monitoring' });

  const o = (fields) => plain(UI.outcomeView({ applied_live: false, needs_restart: false, warning: null, restart_requested: false, ...fields }, false));
  assert.deepEqual(o({ restart_requested: true, needs_restart: true }), { restart: true, footer: 'Restarting' });
  assert.equal(o({}).footer, 'Saved');
  assert.equal(o({ applied_live: true }).footer, 'Saved and applied');
  assert.deepEqual(o({ needs_restart: true, applied_live: true }),
    { restart: false, notice: true, warning: null, footer: 'Saved. Restart to apply' });
  assert.equal(o({ warning: 'W' }).warning, 'W');
  assert.equal(UI.outcomeView({ warning: 'W' }, true).warning, null, 'the pair guide says it instead');
});

test('reporting a model change: restart, offer, declined, live, loading', () => {
  const UI = page();
  const r = (o, file, now) => plain(UI.selectReport({ applied_live: false, needs_restart: false, restart_requested: false, ...o }, file, now));
  assert.deepEqual(r({ restart_requested: true }, 'ggml-small.bin', 'ggml-small.bin'),
    { text: 'Restarting Orvane to load ggml-small.bin.', kind: 'ok', then: 'restart' });
  assert.equal(r({ restart_requested: true }, null, null).text, 'Restarting Orvane to load the model Auto picks.');
  assert.deepEqual(r({ needs_restart: true }, 'a.bin', 'a.bin'),
    { text: 'a.bin is selected. Orvane loads its speech model when it starts, so restart to use it.', kind: 'ok', then: 'offer' });
  assert.equal(r({}, 'a.bin', 'b.bin').text,
    'Orvane keeps using its current model until it restarts. The model you chose stays downloaded: choose “Use this model” on it whenever you want to switch.');
  assert.equal(r({}, 'a.bin', 'b.bin').kind, '');
  assert.equal(r({ applied_live: true }, null, 'b.bin').text, 'Kept the model Orvane is using.');
  assert.equal(r({ applied_live: true }, null, null).text, 'Auto is selected, and nothing needs to restart.');
  assert.equal(r({}, 'a.bin', 'a.bin').text, 'a.bin is selected and loading now. Dictation starts as soon as it is ready.');
});

test('model rows: file state and fit tags', () => {
  const UI = page(true);
  const state = (row) => plain(UI.fileStateTag(row));
  assert.deepEqual(state({ bundled: true, integrity: 'Missing' }), { text: 'Included with the app', kind: 'good' });
  assert.deepEqual(state({ bundled: true, integrity: 'Ok' }), { text: 'Downloaded', kind: 'good' });
  assert.deepEqual(state({ integrity: 'Missing' }), { text: 'Not downloaded', kind: '' });
  assert.deepEqual(state({ integrity: 'Partial' }), { text: 'Part-downloaded', kind: 'err' });
  assert.deepEqual(state({ integrity: 'ChecksumMismatch' }), { text: 'Corrupted', kind: 'err' });
  assert.equal(UI.fitTag('too-big'), 'Too big for this Mac');
  assert.equal(UI.fitTag('needs-gpu'), 'Slow on this Mac');
  assert.equal(UI.fitTag('slow-here'), 'Slow on this Mac');
  assert.equal(UI.fitTag('wrong-language'), 'Not for your languages');
  assert.equal(UI.fitTag('ladder'), 'Not picked by Auto here');
});

test('first-run step choice', () => {
  const UI = page();
  const step = (chosen, step, wasReady, ready) => UI.chooseStep({ chosen, step, wasReady, ready });
  assert.equal(step(false, 1, false, true), 3, 'a model on disk starts at the hotkey');
  assert.equal(step(false, 1, false, false), 1);
  assert.equal(step(true, 2, false, true), 3, 'the model landing on step 2 moves on');
  assert.equal(step(true, 1, false, true), 1, 'a model landing elsewhere does not');
  assert.equal(step(true, 4, true, false), 2, 'a model gone sends the guide back');
  assert.equal(step(true, 3, true, true), 3);
});

test('the guide\'s machine line while the first start measures the CPU, and after', () => {
  const UI = page();
  const h = { total_ram_mb: 8192, logical_cores: 4, cpu_class: 'mid' };
  const rows = [
    [{ cpu_measuring: true, cpu_measured: false }, '8192 MB RAM · 4 cores · CPU speed being measured now, usually under a minute', ''],
    [{ cpu_measuring: false, cpu_measured: false }, '8192 MB RAM · 4 cores · CPU mid', 'Your CPU speed has not been measured yet, so this assumes a mid-range machine.'],
    [{ cpu_measuring: false, cpu_measured: true }, '8192 MB RAM · 4 cores · CPU mid', ''],
  ];
  for (const [flags, line, note] of rows) {
    const got = UI.machineLine(Object.assign({}, h, flags));
    assert.equal(got.line, line, JSON.stringify(flags));
    assert.equal(got.note, note, JSON.stringify(flags));
  }
});

test('try-it results', () => {
  const UI = page();
  const v = (p, secondary = null) => plain(UI.tryResultView(p, 'English', secondary, 'Control + Command'));
  assert.deepEqual(v({ text: 'hi', language: 'EN' }),
    { kind: 'ok', text: 'That was English. Add a second language in settings whenever you want one on Shift.' });
  assert.equal(v({ text: 'hi' }, 'Urdu').text,
    'That was English. Now hold Shift with Control + Command and say something else. That one comes back in Urdu.');
  assert.deepEqual(v({ text: '' }), { kind: 'warn', text: 'Nothing came back. Say a few words, a little louder.' });
  assert.equal(v({ text: '', notice: 'Nothing was heard, check your mic.  ', no_speech: true }).text,
    'Nothing was heard, check your mic. Say a few words, a little louder.');
  assert.equal(v({ text: '', notice: 'Nothing was heard, check your mic', no_speech: true }).text,
    'Nothing was heard, check your mic. Say a few words, a little louder.');
  assert.equal(v({ text: '', notice: 'Could not transcribe that.', no_speech: false }).text, 'Could not transcribe that.');
});

test('first-run language note', () => {
  const UI = page();
  assert.equal(UI.langNote('English', null), 'English only, so Orvane can use a smaller and faster model.');
  assert.match(UI.langNote('Urdu', 'English'), /^Urdu needs a multilingual model/);
  assert.match(UI.langNote('Arabic', 'Urdu'), /^Arabic and Urdu need a multilingual model/);
});

test('small text helpers', () => {
  const UI = page();
  const t91 = 'x'.repeat(91);
  assert.equal(UI.cutText(t91), 'x'.repeat(90) + '…');
  assert.equal(UI.cutText('x'.repeat(90)), 'x'.repeat(90));
  assert.deepEqual(plain(UI.parseHeard(' open ai ,, chat gpt ,')), ['open ai', 'chat gpt']);
  assert.deepEqual(plain(UI.parseHeard('')), []);
  assert.equal(UI.baseName('/Users/me/Voice Notes/note 1.m4a'), 'note 1.m4a');
  assert.equal(UI.baseName('C:\\Users\\me\\a.ogg'), 'a.ogg');
  assert.equal(UI.labelBefore('Said in the clip: {text}'), 'Said in the clip:');
  assert.equal(UI.labelBefore('{text} : ما قيل'), '');
  assert.deepEqual(plain(UI.langOptions('Urdu')), ['English', 'Spanish', 'French', 'Arabic', 'Hindi']);
});

test('platform wordings come from the .mac key on a Mac and the .linux key on Linux', async () => {
  const p = loadPage({ files: require('./support/page.js').diskFiles(['en', 'fr']) });
  await p.I18N.use('fr', { platform: 'mac' });
  const rows = [['mac', 'ce Mac', 'le Gestionnaire d’identification de Windows'], ['linux', 'cet ordinateur', 'le trousseau de clés du système'],
    ['', 'ce PC', 'le Gestionnaire d’identification de Windows']];
  for (const [platform, machine, store] of rows) {
    p.UI.setPlatform(platform, [], '');
    assert.equal(p.UI.tm('machine.this', 'this PC', 'this Mac', 'this computer'), machine, platform);
    assert.equal(p.UI.tl('cred.win', 'Windows Credential Manager', 'the keyring'), store, platform);
  }
  p.UI.setPlatform('linux', [], '');
  assert.equal(p.UI.vkLabel(0x5B), 'Super gauche');
});

test('in a right-to-left page, sizes and file names stay whole left-to-right runs', async () => {
  const p = loadPage({ files: diskFiles(['ar']) });
  p.UI.setPlatform(false, [], '');
  const rec = { file: 'ggml-small.bin', bytes: 148e6, last: null };
  await p.I18N.use('ar');
  const text = p.UI.progressText(rec);
  assert.ok(text.includes('\u2066148 MB\u2069'), text);
  assert.ok(text.includes('\u2066ggml-small.bin\u2069'), text);
  await p.I18N.use('en');
  assert.equal(p.UI.progressText(rec), 'Starting the download of ggml-small.bin (148 MB)…');
});

test('a failed download: the reason in the interface language, a resume offered only when part of the file is kept', async () => {
  const p = loadPage({ files: diskFiles(['en', 'fr', 'es', 'ar']) });
  p.UI.setPlatform('linux', [], '');
  const exhausted = 'the download servers did not finish sending it after several tries (example.org: timed out; example.org: HTTP 503)';
  const rows = [
    // language, core sentence, something received, what the page says
    ['en', exhausted, true, 'The download of a.bin stopped: the download servers did not finish sending it after several tries (example.org: timed out; example.org: HTTP 503). Start it again and it resumes where it stopped.'],
    ['en', exhausted, false, 'The download of a.bin failed: the download servers sent none of it after several tries (example.org: timed out; example.org: HTTP 503). Start it again to try once more.'],
    ['en', 'checksum mismatch (expected 0123abcd…, got 89ef4567…)', true, 'The download of a.bin failed: the file that arrived is not the one expected (checksum 89ef4567… instead of 0123abcd…). Start it again to try once more.'],
    ['en', 'io: No space left on device', false, 'The download of a.bin failed: it could not be saved on this computer (No space left on device). Start it again to try once more.'],
    ['en', 'something new', false, 'The download of a.bin failed: something new. Start it again to try once more.'],
    ['fr', exhausted, false, 'Le téléchargement de a.bin a échoué : les serveurs de téléchargement n’en ont rien envoyé après plusieurs tentatives (example.org: timed out; example.org: HTTP 503). Relancez-le pour réessayer.'],
    ['fr', 'io: No space left on device', true, 'Le téléchargement de a.bin s’est arrêté : il n’a pas pu être enregistré sur cet ordinateur (No space left on device). Relancez-le et il reprend là où il s’est arrêté.'],
    ['es', 'cancelled; the download resumes from here next time', true, null],
  ];
  for (const [lang, error, gotSome, want] of rows) {
    await p.I18N.use(lang);
    const said = p.UI.downloadFailure('a.bin', error, gotSome);
    if (want !== null) assert.equal(said, want, `${lang} ${error}`);
    if (lang !== 'en') assert.ok(!said.includes('did not finish sending') && !said.includes('cancelled'), said);
  }
  await p.I18N.use('ar');
  const arabic = p.UI.downloadFailure('a.bin', exhausted, false);
  assert.match(arabic, /^فشل تنزيل \u2066a\.bin\u2069/);
  assert.ok(arabic.includes('لم ترسل خوادم التنزيل أي جزء منه'), arabic);
  assert.ok(arabic.includes('\u2066example.org: timed out; example.org: HTTP 503\u2069'), 'the core\'s reasons stay one left-to-right run');
});
