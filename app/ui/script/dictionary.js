// The custom words card.

async function loadDictionary() {
  const d = await call('get_dictionary');
  state.dictEntries = d && Array.isArray(d.entries)
    ? d.entries.map((e) => Object.assign({}, e, { canonical: e.canonical || '', heard: Array.isArray(e.heard) ? e.heard.slice() : [] }))
    : [];
  dictRender();
}

function dictRender() {
  const list = $('dict-list');
  list.replaceChildren();
  if (state.dictEntries.length === 0) {
    list.appendChild(make('p', 'hint', t('dict.empty', 'No custom words yet.')));
    return;
  }
  state.dictEntries.forEach((entry, index) => {
    const row = make('div', 'drow');
    const canon = outside(make('input'));
    canon.type = 'text';
    canon.className = 'dict-canon';
    canon.dir = 'auto';
    canon.value = entry.canonical;
    canon.placeholder = t('dict.canon_placeholder', 'Spelling you want');
    canon.addEventListener('input', () => {
      entry.canonical = canon.value;
      markDirty();
    });
    const heard = outside(make('input'));
    heard.type = 'text';
    heard.className = 'dict-heard';
    heard.dir = 'auto';
    heard.value = entry.heard.join(', ');
    heard.placeholder = t('dict.heard_placeholder', 'What it hears (comma separated)');
    heard.addEventListener('input', () => {
      entry.heard = parseHeard(heard.value);
      markDirty();
    });
    const remove = button('×');
    remove.title = t('dict.remove', 'Remove');
    remove.setAttribute('aria-label', remove.title);
    remove.addEventListener('click', () => {
      state.dictEntries.splice(index, 1);
      dictRender();
      markDirty();
    });
    row.append(canon, heard, remove);
    list.appendChild(row);
  });
}

function onDictAdd() {
  state.dictEntries.push({ canonical: '', heard: [] });
  dictRender();
  const fields = $('dict-list').querySelectorAll('.dict-canon');
  if (fields.length) fields[fields.length - 1].focus();
}
