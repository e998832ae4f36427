// The Search screen: the champion combobox, the opponent box, the role strip and the lookups they
// start; also the roster's display names (`nameFor`) and the switch between the two screens.

import { errorText, invoke, el } from './bridge.js';
import { escape } from './format.js';
import { paintIcons } from './icons.js';
import { message, render } from './render.js';

// The catalogue's champions ({key, name}, ascending by name); empty until (unless) it arrives.
export let champions = [];

export function setChampions(list) {
  champions = Array.isArray(list) ? list : [];
}

let role = 'middle';
// Ticket of the newest lookup: only its outcome is drawn.
let inFlight = 0;
let picked = null;
let matches = [];
let highlighted = -1;
let debounce = null;
let vsDebounce = null;
// Enter was the last key in the opponent box: the name the browser's list takes for it is
// looked up at once, as Enter asks.
let vsEntered = false;

const PAUSE_MS = 350;

const champInput = el('champ');
const vsInput = el('vs');
const suggest = el('suggest');
const roles = el('roles');
const modeButtons = document.querySelectorAll('.modes button');
const screens = [['search', 's-search'], ['live', 's-live']];

export function nameFor(key) {
  const found = champions.find((c) => c.key === key);
  return found ? found.name : key;
}

// Lower-cased, with everything outside a–z and 0–9 removed: what players type and keys share.
function normalise(text) {
  return String(text).toLowerCase().replace(/[^a-z0-9]/g, '');
}

export function initials(name) {
  return String(name)
    .split(/[^A-Za-z0-9]+/)
    .filter((piece) => piece !== '')
    .map((piece) => piece[0].toLowerCase())
    .join('');
}

function score(entry, q) {
  const name = normalise(entry.name);
  const key = normalise(entry.key);
  if (name === q || key === q) return 0;
  if (name.startsWith(q)) return 1;
  if (key.startsWith(q)) return 2;
  if (q.length >= 2 && initials(entry.name).startsWith(q)) return 3;
  if (name.includes(q) || key.includes(q)) return 4;
  return null;
}

// Ranked, not filtered: an exact match first, then prefixes, initials and the rest.
function matchChampions(query, limit = 8) {
  const q = normalise(query);
  if (q === '') return [];
  const ranked = [];
  champions.forEach((entry, index) => {
    const s = score(entry, q);
    if (s !== null) ranked.push({ entry, s, index });
  });
  ranked.sort((a, b) => a.s - b.s || a.entry.name.localeCompare(b.entry.name) || a.index - b.index);
  return ranked.slice(0, limit).map((r) => r.entry);
}

export function fillRoster() {
  const roster = document.getElementById('roster');
  if (!roster) return;
  roster.innerHTML = champions.map((c) => '<option value="' + escape(c.name) + '"></option>').join('');
}

export async function lookup() {
  const typed = champInput.value.trim();
  if (typed === '') {
    message('Type a champion and pick a role.');
    return;
  }
  const found = picked || matchChampions(typed, 1)[0] || null;
  const champion = found ? found.key : typed;
  const shown = found ? found.name : typed;
  const typedVs = vsInput.value.trim();
  let opponent = '';
  let shownVs = null;
  if (typedVs !== '') {
    const foe = matchChampions(typedVs, 1)[0];
    opponent = foe ? foe.key : typedVs;
    shownVs = foe ? foe.name : typedVs;
  }
  const ticket = ++inFlight;
  message(opponent !== '' ? `Looking up ${shown} vs ${shownVs}\u2026` : `Looking up ${shown}\u2026`);
  try {
    const answer = await invoke('fetch_build', { champion, role, opponent });
    if (ticket !== inFlight) return;
    render(answer, shownVs);
  } catch (error) {
    if (ticket !== inFlight) return;
    message(errorText(error), true);
  }
}

function rowHtml(entry, index) {
  // The key is shown only where a player could not guess it from the name (Wukong: MonkeyKing).
  const showKey = entry.key.toLowerCase() !== normalise(entry.name);
  return (
    '<li role="option" data-key="' + escape(entry.key) + '" aria-selected="' +
    (index === highlighted ? 'true' : 'false') + '">' +
    '<span class="sug-portrait" data-icon="champ:' + escape(entry.key) + '"></span>' +
    '<span>' + escape(entry.name) + '</span>' +
    (showKey ? '<span class="sug-key">' + escape(entry.key) + '</span>' : '') +
    '</li>'
  );
}

function closeSuggestions() {
  matches = [];
  highlighted = -1;
  suggest.hidden = true;
  suggest.innerHTML = '';
  champInput.setAttribute('aria-expanded', 'false');
}

function drawSuggestions() {
  if (matches.length === 0) {
    closeSuggestions();
    return;
  }
  suggest.innerHTML = matches.map(rowHtml).join('');
  suggest.hidden = false;
  champInput.setAttribute('aria-expanded', 'true');
  paintIcons();
}

export function move(step) {
  if (matches.length === 0) return;
  highlighted = (highlighted + step + matches.length) % matches.length;
  const rows = suggest.querySelectorAll('li');
  rows.forEach((row, i) => row.setAttribute('aria-selected', i === highlighted ? 'true' : 'false'));
  if (rows[highlighted]) rows[highlighted].scrollIntoView({ block: 'nearest' });
}

function choose(entry) {
  picked = entry;
  champInput.value = entry.name;
  closeSuggestions();
  clearTimeout(debounce);
  debounce = null;
  lookup();
}

export function showScreen(mode) {
  for (const [name, id] of screens) el(id).classList.toggle('on', name === mode);
  for (const button of modeButtons) {
    button.setAttribute('aria-pressed', button.dataset.go === mode ? 'true' : 'false');
  }
}

champInput.addEventListener('input', () => {
  // Typing replaces an earlier pick: Enter then takes the best match for the new text.
  picked = null;
  matches = matchChampions(champInput.value);
  highlighted = matches.length > 0 ? 0 : -1;
  drawSuggestions();
  clearTimeout(debounce);
  debounce = null;
  // One letter matches a dozen champions; it waits for Enter.
  if (normalise(champInput.value).length >= 2) debounce = setTimeout(lookup, PAUSE_MS);
});

champInput.addEventListener('keydown', (event) => {
  switch (event.key) {
    case 'ArrowDown':
      event.preventDefault();
      move(1);
      break;
    case 'ArrowUp':
      event.preventDefault();
      move(-1);
      break;
    case 'Enter':
      event.preventDefault();
      if (matches.length > 0) {
        choose(matches[highlighted]);
      } else {
        clearTimeout(debounce);
        debounce = null;
        lookup();
      }
      break;
    case 'Escape':
      closeSuggestions();
      break;
    default:
      break;
  }
});

suggest.addEventListener('click', (event) => {
  const row = event.target instanceof Element ? event.target.closest('li[data-key]') : null;
  if (!row || !suggest.contains(row)) return;
  const entry = matches.find((m) => m.key === row.dataset.key);
  if (entry) choose(entry);
});

// The list must not sit over the build once the user is elsewhere.
document.addEventListener('click', (event) => {
  const target = event.target;
  if (target instanceof Element && target.closest('.search-wrap')) return;
  closeSuggestions();
});

vsInput.addEventListener('input', (event) => {
  clearTimeout(vsDebounce);
  vsDebounce = null;
  // Typing and pasting come as input events; a name set by the browser's list does not.
  const taken = vsEntered && !(event instanceof InputEvent);
  vsEntered = false;
  if (champInput.value.trim() === '') return;
  if (taken) {
    lookup();
    return;
  }
  // Emptying the box is a real change: it goes back to the general build.
  const length = normalise(vsInput.value).length;
  if (length === 0 || length >= 2) vsDebounce = setTimeout(lookup, PAUSE_MS);
});

// Enter keeps its default: WebKitGTK's suggestion list takes the highlighted name only after the
// page has seen the key, and hands it over as an edit a moment later.
vsInput.addEventListener('keydown', (event) => {
  vsEntered = event.key === 'Enter';
  if (!vsEntered) return;
  clearTimeout(vsDebounce);
  vsDebounce = null;
  lookup();
});

roles.addEventListener('click', (event) => {
  const button = event.target instanceof Element ? event.target.closest('.role') : null;
  if (!button || !roles.contains(button)) return;
  for (const other of document.querySelectorAll('.role')) {
    other.setAttribute('aria-pressed', other === button ? 'true' : 'false');
  }
  role = button.dataset.role || 'middle';
  // With the list open, a role press is a pick of the highlighted row, as Enter is.
  if (matches.length > 0) choose(matches[highlighted]);
  else lookup();
});

for (const button of modeButtons) {
  button.addEventListener('click', () => showScreen(button.dataset.go || 'search'));
}
