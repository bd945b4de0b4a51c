// The self-check: reading sentences aloud and counting what was heard.

function armSelfTest(value) { call('arm_self_test', { on: value }).catch(() => {}); }

function markCurrentSentence() {
  const items = $('st-list').querySelectorAll('li');
  items.forEach((li, i) => li.classList.toggle('current', i === state.check.i));
}

async function onCheckStart() {
  let r;
  try {
    r = await call('self_test_sentences');
  } catch (e) {
    setMsg($('st-msg'), t('st.failed', 'The check could not start: {err}', { err: errText(e) }), 'err');
    return;
  }
  state.check.on = true;
  state.check.code = r.code;
  state.check.sentences = Array.isArray(r.sentences) ? r.sentences.slice() : [];
  state.check.i = 0;
  state.check.matched = 0;
  state.check.total = 0;
  $('st-intro').textContent = t('st.intro', 'Read each sentence aloud: hold {keys}, read it, let go. Orvane counts the words it got right, in {lang}, and keeps none of it in History.',
    { keys: hotkeyText(), lang: codeLangName(state.check.code) });
  const list = $('st-list');
  list.replaceChildren();
  for (const sentence of state.check.sentences) {
    const li = make('li');
    const p = outside(make('p', 'sentence', sentence));
    p.setAttribute('dir', 'auto');
    if (state.check.code === 'ur') p.setAttribute('lang', 'ur');
    li.appendChild(p);
    const answer = outside(make('p', 'answer'));
    answer.setAttribute('dir', 'auto');
    li.appendChild(answer);
    list.appendChild(li);
  }
  $('st-total').textContent = '';
  show($('st-start'), false);
  show($('st-stop'), true);
  markCurrentSentence();
  setMsg($('st-msg'), t('st.now', 'Now sentence {n} of {m}.', { n: 1, m: state.check.sentences.length }), '');
  armSelfTest(true);
}

function stopCheck(message) {
  if (!state.check.on) return;
  state.check.on = false;
  armSelfTest(false);
  show($('st-start'), true);
  show($('st-stop'), false);
  setMsg($('st-msg'), message || '', '');
}

// One reading delivered while the check is armed.
async function onSelfTestResult(p) {
  if (!state.check.on || !p) return;
  const keys = hotkeyText();
  if (p.code !== state.check.code) {
    setMsg($('st-msg'), t('st.wrong_lang', 'That was read in {lang}. Hold {keys} without Shift and read the sentence again.',
      { lang: codeLangName(p.code), keys: keys }), 'warn');
    armSelfTest(true);
    return;
  }
  const text = p.text || '';
  let score = { matched: 0, total: 0 };
  try {
    score = await call('self_test_score', { expected: state.check.sentences[state.check.i], heard: text });
  } catch (e) {
    score = { matched: 0, total: 0 };
  }
  if (!state.check.on) return;
  state.check.matched += Number(score.matched) || 0;
  state.check.total += Number(score.total) || 0;
  const answer = $('st-list').querySelectorAll('li')[state.check.i].querySelector('.answer');
  answer.textContent = t('st.one', 'Orvane wrote: {text}. {n} of {m} words matched.', { text: text, n: score.matched, m: score.total });
  setLang(answer, urduLang(text, String(state.check.code).toUpperCase()));
  if (state.check.i + 1 < state.check.sentences.length) {
    state.check.i += 1;
    markCurrentSentence();
    setMsg($('st-msg'), t('st.now', 'Now sentence {n} of {m}.', { n: state.check.i + 1, m: state.check.sentences.length }), '');
    armSelfTest(true);
  } else {
    $('st-total').textContent = tm('st.total', '{n} of {m} words matched, for your voice, this model, this PC, today.',
      '{n} of {m} words matched, for your voice, this model, this Mac, today.',
      '{n} of {m} words matched, for your voice, this model, this computer, today.', { n: state.check.matched, m: state.check.total });
    stopCheck('');
  }
}
