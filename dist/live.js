// The Live screen: one run of League (champ select, then the match) assembled from slots. Each of
// the four native streams writes only its own slots; a paint puts them together in a fixed order.

import { invoke, el } from './bridge.js';
import { clock, escape } from './format.js';
import { paintIcons, setPortrait } from './icons.js';
import {
  adviceFrom,
  badHtml,
  buildHtml,
  emptyHtml,
  NO_ADVICE,
  standingBlock,
  suggestionBlock,
} from './render.js';
import { nameFor, showScreen } from './search.js';

const roleLabels = { top: 'Top', jungle: 'Jungle', middle: 'Mid', bottom: 'Bot', utility: 'Support' };
const DOT = ' \u00b7 ';

const livePortrait = el('live-portrait');
const liveName = el('live-name');
const liveSub = el('live-sub');
const livePill = el('live-pill');
const liveBody = el('live-body');

// The last "locked" status; it outlives champ select, since it names the champion to be played.
let locked = null;
let playing = null;
let lastGame = null;
let buildSlot = '';
let threatSlot = '';
let gapsSlot = '';
let noticeSlot = '';
// undefined: never asked; null: asked, no reply (or failed); else the reply.
let clientSettings;
let searchedPaths = [];
let selectSub = 'Waiting for the League client';
let selectPill = { text: 'Offline', connected: false };
let liveBuild = null;
let advice = NO_ADVICE;
let lastBody = '';

function roleLabel(word) {
  return Object.hasOwn(roleLabels, word) ? roleLabels[word] : word;
}

function laneLabel(position) {
  // Practice Tool, customs and ARAM assign no lane; a blank line would read as a fault.
  if (position === undefined || position === null || position === '') return 'No lane in this mode';
  return roleLabel(position);
}

function offlineHtml() {
  let inner = "<p>League isn't running. This screen fills itself when you lock a champion.</p>";
  if (searchedPaths.length > 0) {
    inner += '<details class="where"><summary>Where this app looked</summary><ul>';
    inner += searchedPaths.map((p) => '<li><code>' + escape(String(p)) + '</code></li>').join('');
    inner += '</ul>';
    if (clientSettings) {
      const example = '{ "lockfile": "D:/Games/League of Legends/lockfile" }';
      const current = clientSettings.lockfile;
      inner += '<p>League installed somewhere else? Add its lockfile to</p>';
      inner += '<p><code>' + escape(String(clientSettings.configFile)) + '</code></p>';
      inner += '<p>as <code>' + escape(example) + '</code> and relaunch.';
      if (typeof current === 'string' && current !== '') {
        inner += ' It currently says <code>' + escape(current) + '</code>.';
      }
      inner += '</p>';
    }
    inner += '</details>';
  }
  return '<div class="empty"><div>' + inner + '</div></div>';
}

function lockfileHtml(status) {
  return (
    '<div class="empty"><div>' +
    "<p>League is running, but this app can't read its lockfile.</p>" +
    '<details class="where" open><summary>What went wrong</summary>' +
    '<ul><li><code>' + escape(String(status.path ?? '')) + '</code></li></ul>' +
    '<p>' + escape(String(status.detail ?? '')) + '</p>' +
    '</details></div></div>'
  );
}

function wantClientSettings() {
  if (clientSettings !== undefined) return;
  clientSettings = null;
  invoke('client_settings')
    .then((reply) => {
      clientSettings = reply;
      if (selectPill.text === 'Offline') {
        noticeSlot = offlineHtml();
        paintLive();
      }
    })
    .catch(() => {});
}

function inferredNote(build) {
  return (
    '<div class="thin"><b>No lane in this mode.</b> Showing ' +
    escape(String(build.champion.name)) + ' ' + escape(String(roleLabel(build.role))) +
    ', the lane it is played in most.</div>'
  );
}

function stateTitle(standing) {
  const footing = standing ? standing.footing : null;
  if (footing === 'behind') return 'Because you are behind';
  if (footing === 'ahead') return 'Because you are ahead';
  return 'How the game is going';
}

function firstTwo(text) {
  return Array.from(text).slice(0, 2).join('').toUpperCase();
}

function paintHeader() {
  // A game, running or finished, outranks the client.
  const game = playing || lastGame;
  const key = (game && game.championKey) ?? (locked ? locked.championKey : null) ?? null;
  const name = (game && game.champion) ?? (locked ? nameFor(locked.championKey) : null) ?? null;
  let pill = selectPill;
  if (playing) pill = { text: 'In game', connected: true };
  else if (lastGame) pill = { text: 'Game over', connected: false };

  setPortrait(livePortrait, key, name ? firstTwo(name) : '\u2014');
  liveName.textContent = name || 'Live';
  let parts;
  if (playing) {
    parts = [
      playing.role ? laneLabel(playing.role) : null,
      clock(playing.gameTime),
      playing.level ? 'level ' + playing.level : null,
    ];
  } else if (lastGame) {
    parts = [lastGame.role ? laneLabel(lastGame.role) : null, 'game ended'];
  } else {
    parts = [selectSub];
  }
  liveSub.textContent = parts.filter((p) => p !== null && p !== '').join(DOT);
  livePill.textContent = pill.text;
  livePill.className = pill.connected ? 'pill' : 'pill off';
}

function paintBody() {
  const pieces = [];
  if (playing) {
    if (playing.standing) pieces.push(standingBlock(playing.standing));
    pieces.push(suggestionBlock(stateTitle(playing.standing), playing.state, playing.itemNames));
  }
  // The game's reading of the enemy team replaces champ select's, also after the final whistle.
  const game = playing || lastGame;
  pieces.push(game ? suggestionBlock('Against this team', game.threat, game.itemNames) : threatSlot);
  pieces.push(gapsSlot, buildSlot);
  let markup = pieces.filter((p) => p).join('');
  if (markup === '') markup = playing ? emptyHtml('Nothing to say about this game yet.') : noticeSlot;
  // The clock lives in the header: an unchanged body is not rebuilt under the reader.
  if (markup === lastBody) return;
  lastBody = markup;
  liveBody.innerHTML = markup;
  paintIcons();
}

function paintLive() {
  paintHeader();
  paintBody();
}

function clearLive() {
  buildSlot = '';
  threatSlot = '';
  gapsSlot = '';
  lastGame = null;
  liveBuild = null;
  advice = NO_ADVICE;
}

// Fills the build slot from the held build; the caller paints.
function drawLiveBuild() {
  if (!liveBuild) return;
  const { error, lookup } = liveBuild;
  if (error !== null && error !== undefined) {
    buildSlot = badHtml(String(error));
  } else if (lookup === null || lookup === undefined) {
    buildSlot = emptyHtml(`Nothing came back for ${nameFor(liveBuild.championKey)}.`);
  } else if (lookup.status === 'noData') {
    buildSlot = emptyHtml(`No data for ${nameFor(lookup.championKey)} ${lookup.role}. ${lookup.detail}`);
  } else {
    const note = liveBuild.inferredRole ? inferredNote(lookup) : '';
    const blocks = buildHtml(lookup, advice);
    buildSlot = note + (blocks || emptyHtml(`${lookup.champion.name} came back with an empty build.`));
  }
}

function reset() {
  locked = null;
  clearLive();
}

function setSelect(sub, text, connected) {
  selectSub = sub;
  selectPill = { text, connected };
}

export function onStatus(status) {
  let toLive = false;
  switch (status && status.event) {
    case 'clientOffline':
      reset();
      setSelect('Waiting for the League client', 'Offline', false);
      searchedPaths = Array.isArray(status.searched) ? status.searched : [];
      noticeSlot = offlineHtml();
      wantClientSettings();
      break;
    case 'lockfileUnreadable':
      reset();
      setSelect("Found League, can't read it", "Can't read", false);
      noticeSlot = lockfileHtml(status);
      toLive = true;
      break;
    case 'clientConnected':
      reset();
      setSelect('Client is open', 'Connected', true);
      noticeSlot = emptyHtml('Waiting for champ select.');
      break;
    case 'unreadable':
      reset();
      setSelect("Can't read champ select", 'Confused', false);
      noticeSlot = emptyHtml(
        "League changed something this app reads, so it can't tell what you picked. " +
          'Search for your champion above and the build still works.',
      );
      toLive = true;
      break;
    case 'entered':
      reset();
      setSelect('Pick your champion', 'In select', true);
      noticeSlot = emptyHtml('Lock a champion and the build appears here.');
      toLive = true;
      break;
    case 'locked':
      locked = status;
      setSelect(laneLabel(status.assignedPosition), 'Locked', true);
      // The held build belongs to the previous lock: it must not come back under this champion.
      liveBuild = null;
      buildSlot = emptyHtml(`Looking up ${nameFor(status.championKey)}\u2026`);
      toLive = true;
      break;
    case 'left':
      if (locked) selectSub = laneLabel(locked.assignedPosition) + DOT + 'champ select ended';
      selectPill = { text: 'Connected', connected: true };
      break;
    default:
      break;
  }
  if (toLive) showScreen('live');
  paintLive();
}

export function onBuild(payload) {
  // A build that lost a race with a fast swap.
  if (locked && payload.championKey !== locked.championKey) return;
  liveBuild = payload;
  drawLiveBuild();
  paintBody();
}

export function onSuggestions(payload) {
  threatSlot = suggestionBlock('Against this team', payload.threat, payload.itemNames) || '';
  gapsSlot = suggestionBlock('For your team', payload.gaps, payload.itemNames) || '';
  advice = adviceFrom(locked ? locked.championKey : null, payload.threat, payload.gaps);
  drawLiveBuild();
  paintBody();
}

export function onGameState(state) {
  if (state.event === 'noGame') {
    // Arrives on a timer whether or not anything was running.
    if (!playing) return;
    lastGame = playing;
    playing = null;
    paintLive();
    return;
  }
  if (state.event !== 'playing') return;
  const first = !playing;
  playing = state;
  // Being behind is the more urgent argument about an item than the enemy composition.
  advice = adviceFrom(state.championKey ?? null, state.state, state.threat);
  drawLiveBuild();
  // Only the first reading pulls the user over; later ones leave a Search mid-game alone.
  if (first) showScreen('live');
  paintLive();
}
