// Build rendering, checked on the document it produces: blocks, their order, texts and classes.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { HOSTILE, catalogue, fullBuild, hostileBuild } from './fixtures.mjs';
import { DDRAGON, pageSession, violations } from './support.mjs';

const session = pageSession();

const CATALOGUE = catalogue();

// In the page: `outline(node)` reads the children of a screen body as plain values.
const OUTLINE = `
window.outline = (node) => Array.from(node.children).map((c) => {
  const text = (sel, root = c) => root.querySelector(sel)?.textContent ?? null;
  const texts = (sel, root = c) => Array.from(root.querySelectorAll(sel), (e) => e.textContent);
  if (!c.classList.contains('block')) return { cls: c.className, text: c.textContent.replace(/\\s+/g, ' ').trim() };
  return {
    title: text('.block-t'),
    meta: text('.meta'),
    rail: c.firstElementChild.className,
    rows: Array.from(c.querySelectorAll('.rune-row, .block-in > .row, .seq, .sug'), (r) => r.className),
    trees: texts('.rune-tree'),
    tiles: Array.from(c.querySelectorAll('[data-icon], .tile'), (t) => [t.className, t.dataset.icon ?? null, t.getAttribute('title'), t.textContent]),
    labels: texts('.seq-lbl'),
    steps: texts('.seq-n'),
    stats: texts('.seq-stat'),
    why: texts('.seq-why'),
    sug: texts('.sug-txt b'),
    reasons: texts('.sug-why'),
  };
});
`;

const open = (options = {}) => session.open({ before: OUTLINE, ...options });

// Draws `buildHtml` of each build into #results with the catalogue (or none) and reads it.
async function drawn(page, builds, { withCatalogue = true, advice } = {}) {
  return page.evaluate(
    async ([list, cat, adv]) => {
      const r = await import('/render.js');
      const icons = await import('/icons.js');
      if (cat) icons.setIcons(cat);
      const results = document.getElementById('results');
      return list.map((b) => {
        const a = adv ? r.adviceFrom(adv.championKey, ...adv.lists) : r.NO_ADVICE;
        const html = r.buildHtml(b, a);
        if (html === null) return null;
        results.innerHTML = html;
        return window.outline(results);
      });
    },
    [builds, withCatalogue ? CATALOGUE : null, advice ?? null],
  );
}

const bare = (extra = {}) => ({
  status: 'found',
  champion: { key: 'Ahri', name: 'Ahri' },
  role: 'middle',
  source: { providerLabel: 'OP.GG' },
  items: {},
  skills: {},
  ...extra,
});

describe('buildHtml', () => {
  it('draws a full build: banner, seven blocks in order, provenance', async () => {
    const { page } = await open();
    const [blocks] = await drawn(page, [fullBuild()]);
    assert.deepEqual(blocks.map((b) => b.title ?? b.cls), [
      'vs-hd theirs', 'vs-tip', 'Runes', 'Summoners', 'Starting items', 'Core build', 'Boots',
      'Situational', 'Skill order', 'note',
    ]);
    const [vs, tip, runes, spells, starters, core, boots, situational, skills, note] = blocks;
    assert.equal(vs.text, 'vs ZedZed has the lane · play it safe');
    assert.equal(tip.text, 'Hold your charm until he has used his shadow.');
    assert.equal(note.text, 'patch 15.22 · kr · emerald_plus');

    assert.deepEqual([runes.meta, runes.rail, runes.trees], ['54.7% · 9,100 games', 'rail', ['Domination', 'Sorcery', 'Shards']]);
    assert.deepEqual(runes.tiles.map(([cls, icon, title, label]) => [cls, icon, title, label]), [
      ['tile key', 'perk:8112', 'Electrocute', 'Electrocu'],
      ['tile', 'perk:8139', 'Taste of Blood', 'Taste of '],
      ['tile', 'perk:8137', 'Sixth Sense', 'Sixth Sen'],
      ['tile', 'perk:8135', 'Treasure Hunter', 'Treasure '],
      ['tile', 'perk:8226', 'Manaflow Band', 'Manaflow '],
      ['tile', 'perk:8210', 'Transcendence', 'Transcend'],
      ['tile sm', 'perk:5008', 'Adaptive Force', 'Adaptive '],
      ['tile sm', 'perk:5008', 'Adaptive Force', 'Adaptive '],
      ['tile sm', 'perk:5011', 'Health', 'Health'],
    ]);
    assert.deepEqual(runes.rows, ['rune-row', 'rune-row', 'rune-row']);

    assert.deepEqual([spells.meta, spells.rail], ['53.3% · 16,100 games', 'rail']);
    assert.deepEqual(spells.tiles.map(([, icon, , label]) => [icon, label]), [['spell:4', 'Flash'], ['spell:14', 'Ignite']]);

    assert.deepEqual([starters.meta, starters.rail], ['52.0% · 15,230 games', 'rail']);
    assert.deepEqual(starters.tiles.map(([, icon, title]) => [icon, title]), [
      ['item:1056', "Doran's Ring · 52.0% · 15,230 games"],
      ['item:2003', 'Health Potion · 52.0% · 15,230 games'],
    ]);

    assert.deepEqual([core.meta, core.rail, core.steps, core.labels], [
      '56.1% · 5,210 games', 'rail', ['1', '2', '3'], ["Luden's Companion", 'Shadowflame', "Rabadon's Deathcap"],
    ]);

    // Most played first; an unreported count counts as none; the rail follows the first.
    assert.deepEqual([boots.meta, boots.rail, boots.labels, boots.stats], [
      '3 options', 'rail', ["Sorcerer's Shoes", 'Ionian Boots of Lucidity', "Mercury's Treads"],
      ['53.1% · 3,000 games', '50.0% · 40 games'],
    ]);
    assert.deepEqual([situational.meta, situational.labels, situational.why], [
      '4 options', ["Zhonya's Hourglass", "Banshee's Veil", 'Void Staff', '#3165'], [],
    ]);
    assert.equal(situational.tiles[3][2], '#3165 · 49.0% · 85 games');

    assert.deepEqual([skills.meta, skills.rail], ['Q → W → E', 'rail lo']);
    assert.deepEqual(skills.tiles.map(([cls, icon, , label]) => [cls, icon, label]),
      'QEWQQRQWQWRWWEERER'.split('').map((l) => ['tile sm', null, l]));
  });

  it('draws only the blocks a build has, and nothing for a build with nothing to show', async () => {
    const { page } = await open();
    const matchup = { opponent: { key: 'Zed', name: 'Zed' } };
    const cases = [
      ['empty', bare(), null],
      ['empty with a matchup', bare({ matchup }), null],
      ['groups without items', bare({ items: { boots: [{ items: [] }], situational: [{ items: [] }, { items: [] }] } }), null],
      ['skills alone, with banner and tier', bare({ matchup, source: { providerLabel: 'X', tier: 'gold' }, skills: { order: ['Q'] } }),
        [['vs-hd even', 'vs Zed'], ['Skill order', ''], ['note', 'gold']]],
      ['empty rune page', bare({ runes: [{}] }), [['Runes', '']]],
      ['empty spell list', bare({ summoners: [{ spells: [] }] }), [['Summoners', '']]],
      ['one boot', bare({ items: { boots: [{ items: [{ id: 3020 }], stats: { games: 3000, winRate: 0.531 } }] } }),
        [['Boots', '53.1% · 3,000 games']]],
      ['one boot, no stats', bare({ items: { boots: [{ items: [{ id: 3020 }] }] } }), [['Boots', '']]],
      ['labelled core and runes', bare({ runes: [{ label: 'Page A', primary: [8112] }], items: { core: [{ items: [{ id: 1 }], label: 'Rush' }] } }),
        [['Page A', ''], ['Rush', '']]],
    ];
    const out = await drawn(page, cases.map(([, b]) => b));
    cases.forEach(([name, , want], i) => {
      const got = out[i] === null ? null : out[i].map((b) => (b.title ? [b.title, b.meta] : [b.cls, b.text]));
      assert.deepEqual(got, want, name);
    });
  });

  it('draws rune pages in rows: no keystone without primary runes, no shard row without shards', async () => {
    const { page } = await open();
    const [[noPrimary], [noShards]] = await drawn(page, [
      bare({ runes: [{ secondaryStyle: 8200, secondary: [8226], shards: [5008] }] }),
      bare({ runes: [{ primaryStyle: 8100, primary: [8112, 8139] }] }),
    ]);
    assert.deepEqual([noPrimary.trees, noPrimary.tiles.map((t) => t[0])], [['Sorcery', 'Shards'], ['tile', 'tile sm']]);
    assert.deepEqual([noShards.trees, noShards.tiles.map((t) => t[0])], [['Domination'], ['tile key', 'tile']]);
  });

  it('before the catalogue, rune tiles show their ids and no tree names', async () => {
    const { page } = await open();
    const [[runes]] = await drawn(page, [bare({ runes: [{ primaryStyle: 8100, secondaryStyle: 8200, primary: [8112], shards: [5008] }] })], { withCatalogue: false });
    assert.deepEqual(runes.trees, ['Shards']);
    assert.deepEqual(runes.tiles.map((t) => [t[2], t[3]]), [['8112', '#8112'], ['5008', '#5008']]);
  });

  it("marks the menu only with the build's own champion's rule advice", async () => {
    const { page } = await open();
    const build = fullBuild();
    const threat = [
      { itemId: 3135, priority: 'rush', reason: 'They stack magic resist', source: 'rule' },
      { itemId: 3102, priority: 'core', reason: 'Popular', source: 'stat' },
    ];
    const gaps = [{ itemId: 3135, priority: 'situational', reason: 'later', source: 'rule' }];
    const marks = async (advice) => {
      const [blocks] = await drawn(page, [build], { advice });
      const menu = blocks.find((b) => b.title === 'Situational');
      return { rule: menu.tiles.filter((t) => t[0] === 'tile rule').map((t) => [t[1], t[2]]), why: menu.why, stats: menu.stats.length };
    };
    assert.deepEqual(await marks({ championKey: 'Ahri', lists: [threat, gaps] }), {
      rule: [['item:3135', 'They stack magic resist']], why: ['next back'], stats: 4,
    });
    const none = { rule: [], why: [], stats: 4 };
    assert.deepEqual(await marks({ championKey: 'Zed', lists: [threat, gaps] }), none);
    assert.deepEqual(await marks({ championKey: null, lists: [threat] }), none);
    assert.deepEqual(await marks(undefined), none);
  });
});

describe('advice', () => {
  it('adviceFrom keeps the first rule suggestion per item', async () => {
    const { page } = await open();
    const reasons = await page.evaluate(async () => {
      const { adviceFrom } = await import('/render.js');
      const a = adviceFrom(
        'Ahri',
        [{ itemId: 1, priority: 'rush', reason: 'a', source: 'rule' }, { itemId: 2, priority: 'rush', reason: 's', source: 'stat' }],
        undefined,
        [{ itemId: 1, priority: 'situational', reason: 'b', source: 'rule' }, { itemId: 2, priority: 'core', reason: 'c', source: 'rule' }],
      );
      return [a.championKey, Array.from(a.reasons, ([id, s]) => [id, s.priority, s.reason])];
    });
    assert.deepEqual(reasons, ['Ahri', [[1, 'rush', 'a'], [2, 'core', 'c']]]);
  });

  it('suggestionBlock groups neighbours that share a reason and words the soonest priority', async () => {
    const { page } = await open();
    const out = await page.evaluate(async () => {
      const { suggestionBlock } = await import('/render.js');
      const s = (itemId, priority, reason, source = 'rule') => ({ itemId, priority, reason, source });
      const names = { 3157: "Zhonya's Hourglass", 3102: "Banshee's Veil", 3111: "Mercury's Treads" };
      const results = document.getElementById('results');
      results.innerHTML =
        suggestionBlock('Against this team', [
          s(3157, 'situational', 'X'), s(9999, 'core', 'X'), s(3102, 'rush', 'Y'), s(1, 'rush', 'Y', 'stat'),
          s(3111, 'situational', 'X'),
        ], names) + suggestionBlock('Only statistics', [s(3157, 'rush', 'Z', 'stat')], names);
      return window.outline(results);
    });
    assert.equal(out.length, 1, 'a list without rule suggestions gives no block');
    const [b] = out;
    assert.deepEqual([b.title, b.meta, b.rail], ['Against this team', 'reasoning', 'rail rule']);
    assert.deepEqual(b.rows, ['sug', 'sug', 'sug']);
    assert.deepEqual(b.sug, ["Zhonya's Hourglass, Item · in the core path", "Banshee's Veil · next back", "Mercury's Treads · if it turns that way"]);
    assert.deepEqual(b.reasons, ['X', 'Y', 'X']);
    assert.deepEqual(b.tiles.map((t) => [t[0], t[1], t[2]]), [
      ['tile rule', 'item:3157', "Zhonya's Hourglass"], ['tile rule', 'item:9999', 'Item'],
      ['tile rule', 'item:3102', "Banshee's Veil"], ['tile rule', 'item:3111', "Mercury's Treads"],
    ]);
  });

  it('standingBlock shows the gold, the lead and the levels by footing', async () => {
    const { page } = await open();
    const out = await page.evaluate(async () => {
      const { standingBlock } = await import('/render.js');
      const results = document.getElementById('results');
      return [
        { footing: 'even', opponent: 'Zed', goldDelta: 500, levelDelta: 0, goldInHand: 9 },
        { footing: 'behind', opponent: 'Zed', goldDelta: -3400, levelDelta: -1, goldInHand: 9 },
        { footing: 'ahead', opponent: 'Zed', goldDelta: 1250, levelDelta: 2, goldInHand: 9 },
      ].map((st) => {
        results.innerHTML = standingBlock(st);
        const c = results.firstElementChild;
        return [c.className, c.querySelector('.state-n').textContent, c.querySelector('.state-t b').textContent, c.querySelector('.state-t').textContent,
          (3400).toLocaleString(), (1250).toLocaleString()];
      });
    });
    const [, , , , g3400, g1250] = out[0];
    assert.deepEqual(out.map((o) => o.slice(0, 4)), [
      ['state even', 'even', 'Level with Zed', 'Level with Zed'],
      ['state behind', '\u2212' + g3400 + 'g', 'Behind Zed', 'Behind Zed · 1 level down'],
      ['state ahead', '+' + g1250 + 'g', 'Ahead of Zed', 'Ahead of Zed · 2 levels up'],
    ]);
  });

  it('matchupBlock words the lane by advantage', async () => {
    const { page } = await open();
    const out = await page.evaluate(async () => {
      const { matchupBlock } = await import('/render.js');
      const results = document.getElementById('results');
      const opponent = { key: 'MonkeyKing', name: 'Wukong' };
      return [{}, { laneAdvantage: 'ours' }, { laneAdvantage: 'even', playStyle: 'even trades' }, { laneAdvantage: 'theirs', tip: 'Ward' }].map((m) => {
        results.innerHTML = matchupBlock({ opponent, ...m });
        const hd = results.firstElementChild;
        return [hd.className, hd.querySelector('.vs-portrait').dataset.icon, hd.querySelector('.vs-txt b').textContent,
          hd.querySelector('.vs-sub')?.textContent ?? null, results.querySelector('.vs-tip')?.textContent ?? null];
      });
    });
    assert.deepEqual(out, [
      ['vs-hd even', 'champ:MonkeyKing', 'Wukong', null, null],
      ['vs-hd ours', 'champ:MonkeyKing', 'Wukong', 'You have the lane', null],
      ['vs-hd even', 'champ:MonkeyKing', 'Wukong', 'Even lane · play it even trades', null],
      ['vs-hd theirs', 'champ:MonkeyKing', 'Wukong', 'Wukong has the lane', 'Ward'],
    ]);
  });
});

describe('Search answers', () => {
  it('render and message replace the results, keep the imports disabled, and only render paints', async () => {
    const { page } = await open();
    const out = await page.evaluate(async ([cat, full]) => {
      const r = await import('/render.js');
      (await import('/icons.js')).setIcons(cat);
      const results = document.getElementById('results');
      const buttons = [document.getElementById('import-runes'), document.getElementById('import-items')];
      // A holder elsewhere shows whether a call painted the document.
      document.getElementById('live-body').innerHTML = '<div class="tile" data-icon="item:1056"></div>';
      const painted = () => document.querySelector('#live-body img') !== null;
      const step = (fn) => {
        buttons.forEach((b) => (b.disabled = false));
        fn();
        return { out: window.outline(results), disabled: buttons.map((b) => b.disabled), painted: painted() };
      };
      const bare = { status: 'found', champion: { key: 'Ahri', name: 'Ahri' }, role: 'middle', source: { providerLabel: 'X' }, items: {}, skills: {} };
      const withMatchup = { ...full };
      const general = { ...full };
      delete general.matchup;
      return [
        step(() => r.message('Looking up Ahri\u2026')),
        step(() => r.message('Provider unreachable: timed out', true)),
        step(() => r.render({ status: 'noData', championKey: 'Ahri', championName: 'Ahri', role: 'utility', detail: 'Too few games.' })),
        step(() => r.render(bare, 'Zed')),
        step(() => r.render(general, 'Zed')),
        step(() => r.render(withMatchup, 'Zed')),
        step(() => r.render(general)),
      ];
    }, [CATALOGUE, fullBuild()]);
    const heads = out.map((s) => s.out.slice(0, 2).map((b) => b.title ?? [b.cls, b.text]));
    assert.deepEqual(heads, [
      [['empty', 'Looking up Ahri\u2026']],
      [['thin bad', "Couldn't load that. Provider unreachable: timed out"]],
      [['empty', 'No data for Ahri utility. Too few games.']],
      [['empty', 'Ahri came back with an empty build.']],
      [['thin', 'This source has no Zed data. Showing the general Ahri middle build.'], 'Runes'],
      [['vs-hd theirs', 'vs ZedZed has the lane · play it safe'], ['vs-tip', 'Hold your charm until he has used his shadow.']],
      ['Runes', 'Summoners'],
    ]);
    assert.ok(out.every((s) => s.disabled.every(Boolean)), 'imports disabled after every answer');
    assert.deepEqual(out.map((s) => s.painted), [false, false, false, false, true, true, true]);
  });

  it('an answer of an unknown shape is an error for the caller to show', async () => {
    const { page } = await open();
    const message = await page.evaluate(async () => {
      const { render } = await import('/render.js');
      try {
        render({ status: 'maybe' });
        return null;
      } catch (e) {
        return e.message;
      }
    });
    assert.equal(message, 'unexpected answer status maybe');
  });

  it('no outside text becomes markup', async () => {
    const hostileCatalogue = { ...CATALOGUE, perkNames: { ...CATALOGUE.perkNames, 8100: 'tree' + HOSTILE, 8112: 'rune' + HOSTILE } };
    const { page, errors } = await open();
    const out = await page.evaluate(async ([build, cat, h]) => {
      const r = await import('/render.js');
      (await import('/icons.js')).setIcons(cat);
      const general = { ...build };
      delete general.matchup;
      r.render(general, 'asked' + h);
      const suggestion = { itemId: 3157, priority: 'rush', reason: 'why' + h, source: 'rule' };
      document.getElementById('live-body').innerHTML =
        r.buildHtml(build, r.adviceFrom(build.champion.key, [{ ...suggestion, itemId: 3020 }])) +
        r.suggestionBlock('title' + h, [suggestion], { 3157: 'item' + h }) +
        r.standingBlock({ footing: 'behind' + h, opponent: 'opp' + h, goldDelta: -5, levelDelta: 1, goldInHand: 0 }) +
        r.emptyHtml('empty' + h) + r.badHtml('bad' + h);
      await new Promise((resolve) => setTimeout(resolve, 300));
      const nodes = Array.from(document.querySelectorAll('#results *, #live-body *'));
      return {
        tags: [...new Set(nodes.map((n) => n.tagName))].sort(),
        attributes: [...new Set(nodes.flatMap((n) => n.getAttributeNames()))].sort(),
        strayImages: nodes.filter((n) => n.tagName === 'IMG' && (!n.parentElement.hasAttribute('data-icon') || !n.src.startsWith(cat.ddragon))).length,
        pwned: window.__pwned ?? null,
        texts: [
          document.querySelector('#results .thin b').textContent,
          document.querySelector('#live-body .vs-tip').textContent,
          document.querySelector('#results .note').textContent,
          document.querySelector('#results .rune-tree').textContent,
          document.querySelector('#results [data-icon="perk:8112"]').getAttribute('title'),
          document.querySelector('#live-body .sug-why').textContent,
          document.querySelector('#live-body .state').className,
        ],
      };
    }, [hostileBuild(), { ...hostileCatalogue, ddragon: DDRAGON }, HOSTILE]);
    assert.deepEqual(out.tags, ['B', 'DIV', 'IMG', 'P', 'SPAN']);
    assert.deepEqual(out.attributes, ['alt', 'class', 'data-icon', 'loading', 'src', 'title']);
    assert.equal(out.strayImages, 0);
    assert.equal(out.pwned, null);
    assert.deepEqual(out.texts, [
      'asked' + HOSTILE,
      'tip' + HOSTILE,
      'patch patch' + HOSTILE + ' · region' + HOSTILE + ' · tier' + HOSTILE,
      'tree' + HOSTILE,
      'rune' + HOSTILE,
      'why' + HOSTILE,
      'state behind' + HOSTILE,
    ]);
    assert.deepEqual(await violations(page), []);
    assert.deepEqual(errors, []);
  });
});
