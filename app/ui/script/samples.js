// The sample voices card.

// Draws the sample list in the interface language now on screen, replacing
// what was there; a later call wins over one still waiting for its answer.
async function buildSamples() {
  const token = ++state.samplesToken;
  let rows;
  try {
    rows = await call('sample_texts');
  } catch (e) {
    return;
  }
  if (token !== state.samplesToken || !Array.isArray(rows)) return;
  if (state.clipPlayer) state.clipPlayer.pause();
  $('sm-list').replaceChildren(...rows.map(sampleBlock));
}

function sampleBlock(sample) {
  const block = make('div', 'sample');
  const lang = codeLangName(sample.code);
  block.appendChild(make('h3', '', lang));
  block.appendChild(make('p', 'label', labelBefore(t('sm.said', 'Said in the clip: {text}'))));
  const said = outside(make('p', 'said', sample.said));
  said.setAttribute('dir', 'auto');
  said.setAttribute('lang', sample.code);
  block.appendChild(said);
  const bar = make('div', 'flex wrap');
  const play = button(t('sm.play', 'Play the clip'));
  const write = button(t('sm.write', 'Write it with Orvane'));
  const status = outside(make('span', 'msg empty'));
  status.setAttribute('aria-live', 'polite');
  status.setAttribute('dir', 'auto');
  bar.append(play, write, status);
  block.appendChild(bar);
  const resultLabel = make('p', 'label hidden', labelBefore(t('sm.wrote', 'Orvane wrote: {text}')));
  const result = outside(make('p', 'said hidden'));
  result.setAttribute('dir', 'auto');
  result.setAttribute('lang', sample.code);
  block.append(resultLabel, result);

  play.addEventListener('click', async () => {
    if (state.clipPlayer) state.clipPlayer.pause();
    try {
      const url = await call('sample_clip', { code: sample.code });
      if (!state.clipPlayer) state.clipPlayer = new global.Audio();
      state.clipPlayer.src = url;
      await state.clipPlayer.play();
    } catch (e) {
      setMsg(status, t('sm.play_failed', 'This clip could not play: {err}', { err: errText(e) }), 'err');
    }
  });
  write.addEventListener('click', async () => {
    write.disabled = true;
    result.textContent = '';
    show(result, false);
    show(resultLabel, false);
    setMsg(status, t('sm.writing', 'Writing it. The first time takes a little longer.'), '');
    try {
      const r = await call('sample_decode', { code: sample.code });
      result.textContent = r.text || '';
      show(result, true);
      show(resultLabel, true);
      setMsg(status, t('sm.score', '{n} of {m} words matched', { n: r.matched, m: r.total }), 'ok');
    } catch (e) {
      const text = errText(e);
      setMsg(status, text.startsWith('No speech model')
        ? tm('sm.no_model', 'No speech model on this PC can write this sample yet. Download a model that covers {lang} in Model, then try again.',
          'No speech model on this Mac can write this sample yet. Download a model that covers {lang} in Model, then try again.',
          'No speech model on this computer can write this sample yet. Download a model that covers {lang} in Model, then try again.', { lang: lang })
        : t('sm.failed', 'Orvane could not write this sample: {err}', { err: text }), 'err');
    }
    write.disabled = false;
  });
  return block;
}
