// The languages card: the primary and secondary pickers and the swap.

function fillLangSelect(sel, values, chosen, withNone) {
  sel.replaceChildren();
  if (withNone) {
    const none = make('option', '', t('lang.none', 'None'));
    none.value = '';
    sel.appendChild(none);
  }
  for (const v of values) {
    const opt = make('option', '', pickerLabel(v));
    opt.value = v;
    sel.appendChild(opt);
  }
  sel.value = chosen == null ? '' : chosen;
  urduSelect(sel);
}

function renderLangPickers() {
  if (!state.current) return;
  const p = state.current.primary_language;
  const s = state.current.secondary_language || null;
  for (const [ps, ss] of [[$('primary'), $('secondary')], [$('fr-primary'), $('fr-secondary')]]) {
    fillLangSelect(ps, langOptions(s), p, false);
    fillLangSelect(ss, langOptions(p), s || '', true);
  }
  renderFrLangNote();
  fillVoiceNoteSlots();
}

function pairChanged() {
  markDirty();
  for (const name of Object.keys(state.guide)) state.guide[name].keep = false;
  refreshPairAdvice();
  if (state.listOpen) refreshModels();
}

function onPrimary() {
  state.current.primary_language = $('primary').value;
  renderLangPickers();
  pairChanged();
}

function onSecondary() {
  state.current.secondary_language = $('secondary').value || null;
  renderLangPickers();
  pairChanged();
}

function onSwap() {
  if (!state.current || !state.current.secondary_language) return;
  const p = state.current.primary_language;
  state.current.primary_language = state.current.secondary_language;
  state.current.secondary_language = p;
  renderLangPickers();
  pairChanged();
}
