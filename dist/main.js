// quillforge page script: connects the page to the native side and runs the update banner.
// Everything it calls is defined (and every required element looked up) by the imports.

import { errorText, invoke, listen, el } from './bridge.js';
import { escape } from './format.js';
import { paintIcons, setIcons } from './icons.js';
import { fillRoster, setChampions } from './search.js';
import { onBuild, onGameState, onStatus, onSuggestions } from './live.js';

// An answer that no user waits for: applied when it comes, and silent when it fails.
function quietly(request, apply) {
  request.then(apply).catch(() => {});
}

// The reply of client_status is older than any status event handled before it.
let statusHeard = false;
listen('lcu:status', (status) => {
  statusHeard = true;
  onStatus(status);
});
quietly(invoke('client_status'), (status) => {
  if (status !== null && status !== undefined && !statusHeard) onStatus(status);
});
listen('live:build', onBuild);
listen('lcu:suggestions', onSuggestions);
listen('game:state', onGameState);

quietly(invoke('data_dragon'), (catalogue) => {
  setIcons(catalogue);
  setChampions(catalogue.champions);
  fillRoster();
  paintIcons();
});

quietly(invoke('source_label'), (label) => {
  const foot = el('s-search').querySelector('.foot');
  if (!foot) return;
  foot.insertAdjacentHTML('beforeend', '<span class="src">' + escape(String(label)) + '</span>');
});

const updateBar = el('update');
const updateText = el('update-text');
const updateInstall = el('update-install');
let offered = null;
let installable = false;

updateInstall.addEventListener('click', () => {
  if (offered === null || offered === '') return;
  if (!installable) {
    invoke('open_download', { version: offered }).catch((error) => {
      updateText.textContent = 'Could not open the download: ' + errorText(error);
    });
    return;
  }
  // A download takes long enough that a button showing nothing gets pressed twice.
  updateInstall.disabled = true;
  updateText.textContent = `Installing ${offered}\u2026`;
  invoke('install_update').then(
    (answer) => {
      if (answer === false) updateBar.hidden = true;
    },
    (error) => {
      updateInstall.disabled = false;
      updateText.textContent = 'Update failed: ' + errorText(error);
    },
  );
});

quietly(invoke('check_update'), (info) => {
  if (info === null || info === undefined) return;
  offered = info.version;
  installable = info.canInstall === true;
  updateInstall.textContent = installable ? 'Install' : 'Download';
  updateText.textContent = `Version ${offered} is available.`;
  updateBar.hidden = false;
});
