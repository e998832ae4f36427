// Builds and advice as markup. Both screens draw a build through `buildHtml`, so a build found in
// champion select and one typed into Search look the same. Amber (`rail rule`, `tile rule`) is
// given only to suggestions of the rule engine, never to a statistic.

import { el } from './bridge.js';
import { count, escape, hasText, percent, railFor, statLine } from './format.js';
import { paintIcons, perkName, tile } from './icons.js';

const results = el('results');
const importRunes = el('import-runes');
const importItems = el('import-items');

// When to buy a suggested item: advice is worded, never numbered.
const priorityLabels = {
  rush: 'next back',
  core: 'in the core path',
  situational: 'if it turns that way',
};
const priorityOrder = ['rush', 'core', 'situational'];

// The empty advice: nobody's reasoning, no item marked.
export const NO_ADVICE = Object.freeze({ championKey: null, reasons: new Map() });

function list(value) {
  return Array.isArray(value) ? value : [];
}

function itemCaption(item) {
  return hasText(item.name) ? item.name : '#' + item.id;
}

export function block(title, meta, inner, rail = 'rail') {
  return (
    '<div class="block"><div class="' + rail + '"></div><div class="block-in">' +
    '<div class="block-hd"><span class="block-t">' + escape(title) + '</span>' +
    '<span class="meta">' + meta + '</span></div>' + inner + '</div></div>'
  );
}

// The first rule suggestion per item, over the lists in order: callers pass the more urgent
// list first.
export function adviceFrom(championKey, ...lists) {
  const reasons = new Map();
  for (const suggestions of lists) {
    for (const s of list(suggestions)) {
      if (s.source !== 'rule' || reasons.has(s.itemId)) continue;
      reasons.set(s.itemId, s);
    }
  }
  return { championKey, reasons };
}

// An advice row never shows a bare number.
function itemName(itemNames, id) {
  const key = String(id);
  const name = itemNames != null && Object.hasOwn(itemNames, key) ? itemNames[key] : undefined;
  return hasText(name) ? name : 'Item';
}

// One advice row: the items of neighbouring suggestions that share a reason, the reason once.
function sugRow(group, itemNames) {
  if (group.length === 0) return '';
  const names = group.map((s) => itemName(itemNames, s.itemId));
  const tiles = group.map((s, i) => tile(s.itemId, names[i], 'tile rule', 'item', names[i]));
  const soonest = priorityOrder.find((p) => group.some((s) => s.priority === p)) ?? 'situational';
  return (
    '<div class="sug">' + tiles.join('') + '<div class="sug-txt"><b>' +
    escape(names.join(', ')) + ' · ' + priorityLabels[soonest] + '</b>' +
    '<span class="sug-why">' + escape(group[0].reason) + '</span></div></div>'
  );
}

export function suggestionBlock(title, suggestions, itemNames) {
  const rule = list(suggestions).filter((s) => s.source === 'rule');
  if (rule.length === 0) return '';
  const groups = [];
  for (const s of rule) {
    const last = groups[groups.length - 1];
    if (last && last[0].reason === s.reason) {
      last.push(s);
    } else {
      groups.push([s]);
    }
  }
  return block(title, 'reasoning', groups.map((g) => sugRow(g, itemNames)).join(''), 'rail rule');
}

const leads = { behind: 'Behind', even: 'Level with', ahead: 'Ahead of' };

// The lane standing: a measurement of the game being played, so it wears no rail.
export function standingBlock(standing) {
  const { footing, goldDelta, levelDelta } = standing;
  const gold =
    footing === 'even'
      ? 'even'
      : (goldDelta < 0 ? '\u2212' : '+') + Math.abs(goldDelta).toLocaleString() + 'g';
  let levels = '';
  if (levelDelta !== 0) {
    const n = Math.abs(levelDelta);
    levels = ' · ' + n + ' level' + (n === 1 ? '' : 's') + ' ' + (levelDelta < 0 ? 'down' : 'up');
  }
  return (
    '<div class="state ' + escape(footing) + '"><span class="state-n">' + escape(gold) +
    '</span><span class="state-t"><b>' + escape(leads[footing] ?? '') + ' ' +
    escape(standing.opponent) + '</b>' + escape(levels) + '</span></div>'
  );
}

function runeRow(treeName, inner) {
  if (!inner) return '';
  const head = hasText(treeName) ? '<span class="rune-tree">' + escape(treeName) + '</span>' : '';
  return '<div class="rune-row">' + head + '<div class="row">' + inner + '</div></div>';
}

// Three rows, so the secondary runes and the shards never share one.
function runeBlock(page) {
  const primary = list(page.primary);
  const perkTile = (cls) => (n) => tile(n, perkName(n), cls, 'perk');
  const primaryTiles =
    primary.slice(0, 1).map(perkTile('tile key')).join('') +
    primary.slice(1).map(perkTile('tile')).join('');
  const secondaryTiles = list(page.secondary).map(perkTile('tile')).join('');
  const shardTiles = list(page.shards).map(perkTile('tile sm')).join('');
  const treeName = (n) => (n == null ? undefined : perkName(n));
  const rows =
    runeRow(treeName(page.primaryStyle), primaryTiles) +
    runeRow(treeName(page.secondaryStyle), secondaryTiles) +
    runeRow(shardTiles ? 'Shards' : undefined, shardTiles);
  return block(page.label ?? 'Runes', statLine(page.stats), rows, railFor(page.stats));
}

function summonerBlock(set) {
  const tiles = list(set.spells).map((s) => tile(s.id, s.name, 'tile', 'spell')).join('');
  return block('Summoners', statLine(set.stats), '<div class="row">' + tiles + '</div>', railFor(set.stats));
}

// The core path is a sequence, so it is numbered.
function coreBlock(group) {
  const columns = list(group.items)
    .map(
      (item, i) =>
        '<div class="seq-i"><span class="seq-n">' + (i + 1) + '</span>' + tile(item.id, item.name) +
        '<span class="seq-lbl">' + escape(itemCaption(item)) + '</span></div>',
    )
    .join('');
  return block(
    group.label ?? 'Core build',
    statLine(group.stats),
    '<div class="seq">' + columns + '</div>',
    railFor(group.stats),
  );
}

function itemTitle(item, stats) {
  const tail = [];
  const rate = percent(stats?.winRate);
  if (rate !== null) tail.push(rate);
  const games = count(stats?.games);
  if (games !== null) tail.push(games + ' games');
  const name = itemCaption(item);
  return tail.length ? name + ' · ' + tail.join(' · ') : name;
}

// Starting items: one group is one purchase, so one win rate speaks for all of it.
function itemRowBlock(title, groups) {
  const first = list(groups)[0];
  if (!first) return '';
  const tiles = list(first.items)
    .map((item) => tile(item.id, item.name, 'tile', 'item', itemTitle(item, first.stats)))
    .join('');
  return block(title, statLine(first.stats), '<div class="row">' + tiles + '</div>', railFor(first.stats));
}

// A menu to pick from (boots, situational items), most played first. A rule flag sits beside
// the statistics and never replaces them.
function alternativesBlock(title, groups, advice = NO_ADVICE) {
  const options = [];
  for (const group of list(groups)) {
    for (const item of list(group.items)) options.push({ item, stats: group.stats });
  }
  if (options.length === 0) return '';
  const games = (o) => (typeof o.stats?.games === 'number' ? o.stats.games : 0);
  options.sort((a, b) => games(b) - games(a));
  const columns = options
    .map(({ item, stats }) => {
      const flag = advice.reasons.get(item.id);
      const line = statLine(stats);
      const art = flag
        ? tile(item.id, item.name, 'tile rule', 'item', flag.reason)
        : tile(item.id, item.name, 'tile', 'item', itemTitle(item, stats));
      const when = flag ? (priorityLabels[flag.priority] ?? priorityLabels.situational) : '';
      return (
        '<div class="seq-i">' + art +
        '<span class="seq-lbl">' + escape(itemCaption(item)) + '</span>' +
        (line ? '<span class="seq-stat">' + line + '</span>' : '') +
        (flag ? '<span class="seq-why">' + escape(when) + '</span>' : '') +
        '</div>'
      );
    })
    .join('');
  const meta = options.length === 1 ? statLine(options[0].stats) : options.length + ' options';
  return block(title, meta, '<div class="seq">' + columns + '</div>', railFor(options[0].stats));
}

function skillBlock(skills) {
  const priority = list(skills?.priority);
  const order = list(skills?.order);
  if (priority.length === 0 && order.length === 0) return '';
  const meta = priority.map((l) => escape(l)).join(' → ');
  const letters = order.map((l) => '<div class="tile sm">' + escape(l) + '</div>').join('');
  return block('Skill order', meta, '<div class="row">' + letters + '</div>', 'rail lo');
}

// A source's reading of the lane: no statistics, no rail.
export function matchupBlock(matchup) {
  const opponent = matchup.opponent ?? {};
  const advantage = matchup.laneAdvantage;
  const lead =
    advantage === 'ours'
      ? 'You have the lane'
      : advantage === 'theirs'
        ? opponent.name + ' has the lane'
        : advantage === 'even'
          ? 'Even lane'
          : '';
  const style = matchup.playStyle != null ? 'play it ' + matchup.playStyle : '';
  const line = [lead, style].filter((part) => part !== '').join(' · ');
  return (
    '<div class="vs-hd ' + escape(advantage ?? 'even') + '">' +
    '<span class="vs-portrait" data-icon="champ:' + escape(opponent.key ?? '') + '"></span>' +
    '<span class="vs-txt">vs <b>' + escape(opponent.name ?? '') + '</b>' +
    (line ? '<span class="vs-sub">' + escape(line) + '</span>' : '') + '</span></div>' +
    (hasText(matchup.tip) ? '<p class="vs-tip">' + escape(matchup.tip) + '</p>' : '')
  );
}

export function emptyHtml(text) {
  return '<div class="empty"><p>' + escape(text) + '</p></div>';
}

export function badHtml(text) {
  return '<div class="thin bad"><b>Couldn\'t load that.</b> ' + escape(text) + '</div>';
}

// The imports stay disabled until a press can import something.
function disableImports() {
  importRunes.disabled = true;
  importItems.disabled = true;
}

// A notice in the Search results: the centred one, or the failure note when `bad`.
export function message(text, bad = false) {
  results.innerHTML = bad ? badHtml(text) : emptyHtml(text);
  disableImports();
}

// Every block of a found build, or null when it has nothing to show. Only the build's own
// champion's advice marks its items.
export function buildHtml(build, advice = NO_ADVICE) {
  const marking =
    advice.championKey != null && advice.championKey === build.champion?.key ? advice : NO_ADVICE;
  const items = build.items ?? {};
  const page = list(build.runes)[0];
  const set = list(build.summoners)[0];
  const core = list(items.core)[0];
  const blocks = [
    page ? runeBlock(page) : '',
    set ? summonerBlock(set) : '',
    itemRowBlock('Starting items', items.starters),
    core ? coreBlock(core) : '',
    alternativesBlock('Boots', items.boots, marking),
    alternativesBlock('Situational', items.situational, marking),
    build.skills ? skillBlock(build.skills) : '',
  ].filter((b) => b !== '');
  // A banner alone never passes for a build.
  if (blocks.length === 0) return null;
  if (build.matchup) blocks.unshift(matchupBlock(build.matchup));
  const source = build.source ?? {};
  const provenance = [
    hasText(source.patch) ? 'patch ' + source.patch : '',
    hasText(source.region) ? source.region : '',
    hasText(source.tier) ? source.tier : '',
  ]
    .filter((part) => part !== '')
    .join(' · ');
  return blocks.join('') + (provenance ? '<p class="note">' + escape(provenance) + '</p>' : '');
}

// A Search answer. The general build is never shown under an asked opponent's name without
// saying so.
export function render(result, askedOpponent) {
  if (result.status === 'noData') {
    message('No data for ' + result.championName + ' ' + result.role + '. ' + result.detail);
    return;
  }
  if (result.status !== 'found') throw new Error('unexpected answer status ' + result.status);
  const html = buildHtml(result);
  if (html === null) {
    message(result.champion.name + ' came back with an empty build.');
    return;
  }
  let note = '';
  if (hasText(askedOpponent) && !result.matchup) {
    note =
      '<div class="thin">This source has no <b>' + escape(askedOpponent) + '</b> data. ' +
      'Showing the general ' + escape(result.champion.name) + ' ' + escape(result.role) + ' build.</div>';
  }
  results.innerHTML = note + html;
  paintIcons();
  disableImports();
}
