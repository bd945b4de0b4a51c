// The appearance card: what the pill shows and its size.

function renderPill() {
  const pill = state.current.pill || {};
  $('pill-shows').value = pill.shows || 'both';
  const sel = $('pill-size');
  sel.querySelectorAll('option.extra').forEach((o) => o.remove());
  const extra = pillSizeExtra(pill.scale_percent);
  if (extra) {
    const opt = make('option', 'extra', extra.label);
    opt.value = extra.value;
    sel.appendChild(opt);
  }
  sel.value = String(pill.scale_percent);
  renderPillNote();
}

function renderPillNote() {
  if (!state.current) return;
  const pill = state.current.pill || {};
  $('pill-note').textContent = pillNote(pill.shows, pill.scale_percent);
}
