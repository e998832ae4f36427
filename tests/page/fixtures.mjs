// Page test data: a catalogue made from the real Data Dragon documents of the shared fixtures, a
// build with every list filled, and a build whose every outside text is hostile.

import fs from 'node:fs';
import path from 'node:path';

import { FIXTURES } from './support.mjs';

const read = (file) => JSON.parse(fs.readFileSync(path.join(FIXTURES, 'ddragon', file), 'utf8'));

const SHARDS = [
  [5001, 'StatModsHealthScalingIcon.png', 'Health (scaling)'],
  [5002, 'StatModsArmorIcon.png', 'Armor'],
  [5003, 'StatModsMagicResIcon.png', 'Magic Resist'],
  [5005, 'StatModsAttackSpeedIcon.png', 'Attack Speed'],
  [5007, 'StatModsCDRScalingIcon.png', 'Ability Haste'],
  [5008, 'StatModsAdaptiveForceIcon.png', 'Adaptive Force'],
  [5010, 'StatModsMovementSpeedIcon.png', 'Move Speed'],
  [5011, 'StatModsHealthPlusIcon.png', 'Health'],
  [5013, 'StatModsTenacityIcon.png', 'Tenacity'],
];

// The `data_dragon` answer for version 15.22.1 (the spells come from the 16.4.1 document, the
// newest one kept; their file names are the same in every language).
export function catalogue() {
  const champions = Object.values(read('15.22.1_en_US/champion.json').data)
    .map((c) => ({ key: c.id, name: c.name }))
    .sort((a, b) => Buffer.compare(Buffer.from(a.name), Buffer.from(b.name)));
  const spells = {};
  for (const s of Object.values(read('16.4.1_ko_KR/summoner.json').data)) spells[s.key] = s.image.full;
  const perks = {};
  const perkNames = {};
  for (const style of read('15.22.1_en_US/runesReforged.json')) {
    perks[style.id] = style.icon;
    perkNames[style.id] = style.name;
    for (const slot of style.slots) {
      for (const rune of slot.runes) {
        perks[rune.id] = rune.icon;
        perkNames[rune.id] = rune.name;
      }
    }
  }
  for (const [id, file, name] of SHARDS) {
    perks[id] = 'perk-images/StatMods/' + file;
    perkNames[id] = name;
  }
  return { version: '15.22.1', champions, spells, perks, perkNames };
}

// A found build with every list filled, further pages, sets and groups included (they are not
// drawn).
export function fullBuild() {
  return {
    status: 'found',
    champion: { key: 'Ahri', name: 'Ahri', id: 103 },
    role: 'middle',
    source: { providerLabel: 'OP.GG', patch: '15.22', region: 'kr', tier: 'emerald_plus', updatedAt: '2026-12-01' },
    stats: { games: 18402, winRate: 0.5312, pickRate: 0.081, banRate: null },
    matchup: {
      opponent: { key: 'Zed', name: 'Zed' },
      tip: 'Hold your charm until he has used his shadow.',
      laneAdvantage: 'theirs',
      playStyle: 'safe',
    },
    items: {
      starters: [
        { items: [{ id: 1056, name: "Doran's Ring" }, { id: 2003, name: 'Health Potion' }], stats: { games: 15230, winRate: 0.5204 }, label: 'Start' },
        { items: [{ id: 1082 }], stats: { games: 900 } },
      ],
      boots: [
        { items: [{ id: 3158, name: 'Ionian Boots of Lucidity' }], stats: { games: 40, winRate: 0.5 } },
        { items: [{ id: 3111, name: "Mercury's Treads" }] },
        { items: [{ id: 3020, name: "Sorcerer's Shoes" }], stats: { games: 3000, winRate: 0.531 } },
      ],
      core: [
        { items: [{ id: 6655, name: "Luden's Companion" }, { id: 4645, name: 'Shadowflame' }, { id: 3089, name: "Rabadon's Deathcap" }], stats: { games: 5210, winRate: 0.561 } },
        { items: [{ id: 3157, name: "Zhonya's Hourglass" }] },
      ],
      situational: [
        { items: [{ id: 3157, name: "Zhonya's Hourglass" }, { id: 3102, name: "Banshee's Veil" }], stats: { games: 2400, winRate: 0.58 } },
        { items: [{ id: 3135, name: 'Void Staff' }], stats: { games: 700, winRate: 0.552 } },
        { items: [{ id: 3165 }], stats: { games: 85, winRate: 0.49 } },
      ],
    },
    runes: [
      { primaryStyle: 8100, secondaryStyle: 8200, primary: [8112, 8139, 8137, 8135], secondary: [8226, 8210], shards: [5008, 5008, 5011], stats: { games: 9100, winRate: 0.547 } },
      { primaryStyle: 8200, primary: [8229] },
    ],
    summoners: [
      { spells: [{ id: 4, name: 'Flash' }, { id: 14, name: 'Ignite' }], stats: { games: 16100, winRate: 0.533 } },
      { spells: [{ id: 4, name: 'Flash' }, { id: 12, name: 'Teleport' }] },
    ],
    skills: { priority: ['Q', 'W', 'E'], order: 'QEWQQRQWQWRWWEERER'.split('') },
  };
}

// Markup, quotes and an ampersand, with a handler that would mark the page if it ever ran.
export const HOSTILE = '<img src=x onerror="window.__pwned=1">"\'&amp;<b>x</b>';

// A build, advice and a standing whose every outside text is hostile.
export function hostileBuild() {
  const h = (tag) => tag + HOSTILE;
  return {
    status: 'found',
    champion: { key: h('key'), name: h('name') },
    role: h('role'),
    source: { providerLabel: h('label'), patch: h('patch'), region: h('region'), tier: h('tier') },
    matchup: { opponent: { key: h('vskey'), name: h('vsname') }, tip: h('tip'), laneAdvantage: h('adv'), playStyle: h('style') },
    items: {
      starters: [{ items: [{ id: 1056, name: h('starter') }], stats: { games: 10 } }],
      boots: [{ items: [{ id: 3020, name: h('boots') }] }],
      core: [{ items: [{ id: 6655, name: h('core') }], label: h('corelabel') }],
      situational: [{ items: [{ id: 3157, name: h('sit') }] }, { items: [{ id: 3102, name: h('sit2') }] }],
    },
    runes: [{ primaryStyle: 8100, secondaryStyle: 8200, primary: [8112, 8139], secondary: [8226], shards: [5008], label: h('runelabel') }],
    summoners: [{ spells: [{ id: 4, name: h('spell') }] }],
    skills: { priority: [h('Q')], order: [h('W')] },
  };
}
