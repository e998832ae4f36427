// The page's bridge, formatters, escaping and icon addresses, each run inside the page.

import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';

import { DDRAGON, FakeHost, bridgeScript, pageSession } from './support.mjs';

const session = pageSession();

// Calls `fn` of module `mod` inside the page on the value of each [value, result] case; the
// results must be the cases' own.
async function checkCases(page, mod, fn, cases) {
  const results = await page.evaluate(
    async ([m, f, args]) => {
      const module = await import(m);
      return args.map((a) => module[f](...a));
    },
    [mod, fn, cases.map(([v]) => [v])],
  );
  assert.deepEqual(results, cases.map(([, r]) => r));
}

describe('formatters', () => {
  let page;
  before(async () => {
    ({ page } = await session.open());
  });

  it('percent writes one digit after the point, halfway away from zero', async () => {
    const cases = [
      [0.531, '53.1%'], [0.5312, '53.1%'], [0.0125, '1.3%'], [0.0015, '0.1%'],
      [0.99999, '100.0%'], [1, '100.0%'], [0, '0.0%'], [1.5, '150.0%'], [-0.0125, '-1.3%'],
      [null, null], [undefined, null], ['0.5', null],
    ];
    await checkCases(page, '/format.js', 'percent', cases);
  });

  it('count writes en-US groups and at most three fraction digits', async () => {
    const cases = [
      [0, '0'], [999, '999'], [1000, '1,000'], [1234567, '1,234,567'], [1000000, '1,000,000'],
      [-18402, '-18,402'], [1.23456, '1.235'], [2.0005, '2.001'], [0.5, '0.5'],
      // A zero carries no sign, also one that a negative value rounds to.
      [-0, '0'], [-0.0004, '0'], [-0.0005, '-0.001'],
      [null, null], ['1000', null],
    ];
    await checkCases(page, '/format.js', 'count', cases);
  });

  it('statLine joins the bold win rate and the games', async () => {
    const cases = [
      [undefined, ''], [null, ''], [{}, ''],
      [{ winRate: 0.531, games: 18402 }, '<b>53.1%</b> · 18,402 games'],
      [{ winRate: 0.531 }, '<b>53.1%</b>'],
      [{ games: 0 }, '0 games'], [{ games: 1 }, '1 games'],
      [{ winRate: null, games: '12' }, ''],
    ];
    await checkCases(page, '/format.js', 'statLine', cases);
  });

  it('railFor follows the sample size only', async () => {
    const cases = [
      [{ games: 18000, winRate: 0.1 }, 'rail'], [{ games: 1000 }, 'rail'], [{ games: 999 }, 'rail mid'],
      [{ games: 100 }, 'rail mid'], [{ games: 99, winRate: 0.9 }, 'rail lo'], [{ winRate: 0.6 }, 'rail lo'],
      [null, 'rail lo'], [undefined, 'rail lo'], [{ games: '5000' }, 'rail lo'],
    ];
    await checkCases(page, '/format.js', 'railFor', cases);
  });

  it('escape replaces five characters in one pass', async () => {
    const cases = [
      ['plain text', 'plain text'],
      [`<a href="x" title='y'>&</a>`, '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;'],
      ['&lt;', '&amp;lt;'],
      ['Kai\'Sa', 'Kai&#39;Sa'],
      ['', ''],
    ];
    await checkCases(page, '/format.js', 'escape', cases);
  });

  it('clock shows the game clock', async () => {
    const cases = [[0, '0:00'], [59.9, '0:59'], [59.99, '0:59'], [61, '1:01'], [3600, '60:00'], [3725.4, '62:05'], [-5, '0:00']];
    await checkCases(page, '/format.js', 'clock', cases);
  });
});

describe('tile helpers', () => {
  let page;
  before(async () => {
    ({ page } = await session.open());
  });

  it('tileLabelText trims, then keeps nine characters without splitting a pair', async () => {
    const cases = [
      ['  Adaptive Force  ', 'Adaptive '],
      ['Flash', 'Flash'],
      ['𝒜𝒷𝒸𝒹𝑒𝒻𝑔𝒽𝒾𝒿𝓀', '𝒜𝒷𝒸𝒹𝑒𝒻𝑔𝒽𝒾'],
      ['abcdefgh😀x', 'abcdefgh😀'],
      ['마법공학 일격필살기', '마법공학 일격필살'],
    ];
    await checkCases(page, '/icons.js', 'tileLabelText', cases);
  });

  it('tile carries its kind, tooltip and escaped label', async () => {
    const tiles = await page.evaluate(async () => {
      const { tile } = await import('/icons.js');
      const read = (markup) => {
        const t = document.createElement('template');
        t.innerHTML = markup;
        const div = t.content.firstElementChild;
        return {
          cls: div.className, icon: div.dataset.icon, title: div.getAttribute('title'),
          label: div.querySelector('.tile-l').textContent, children: div.children.length,
        };
      };
      return [
        tile(3157, "Zhonya's Hourglass"),
        tile(5008, 'Adaptive Force', 'tile sm', 'perk'),
        tile(8112, undefined, 'tile key', 'perk'),
        tile(4, '   ', 'tile', 'spell'),
        tile(14, ''),
        tile(3020, '<b>Boots</b>', 'tile rule', 'item', 'Because "they" heal'),
        tile(1056, null, 'tile', 'item', null),
      ].map(read);
    });
    assert.deepEqual(tiles, [
      { cls: 'tile', icon: 'item:3157', title: "Zhonya's Hourglass", label: "Zhonya's ", children: 1 },
      { cls: 'tile sm', icon: 'perk:5008', title: 'Adaptive Force', label: 'Adaptive ', children: 1 },
      { cls: 'tile key', icon: 'perk:8112', title: '8112', label: '#8112', children: 1 },
      { cls: 'tile', icon: 'spell:4', title: '   ', label: '#4', children: 1 },
      { cls: 'tile', icon: 'item:14', title: '', label: '#14', children: 1 },
      { cls: 'tile rule', icon: 'item:3020', title: 'Because "they" heal', label: '<b>Boots<', children: 1 },
      { cls: 'tile', icon: 'item:1056', title: '1056', label: '#1056', children: 1 },
    ]);
  });

  it('iconUrl builds addresses only with a catalogue, and only for known spells and runes', async () => {
    const urls = await page.evaluate(async () => {
      const icons = await import('/icons.js');
      const ask = () => [
        icons.iconUrl('item', '3157'),
        icons.iconUrl('champ', 'MonkeyKing'),
        icons.iconUrl('spell', '4'),
        icons.iconUrl('spell', '99'),
        icons.iconUrl('spell', 'constructor'),
        icons.iconUrl('perk', '8112'),
        icons.iconUrl('perk', '1'),
        icons.iconUrl('perk', '5'),
        icons.iconUrl('ward', '1'),
        icons.iconUrl('item', 'no such item'),
      ];
      const without = ask();
      icons.setIcons({
        version: '15.22.1',
        spells: { 4: 'SummonerFlash.png', 5: '' },
        perks: { 8112: 'perk-images/Styles/Domination/Electrocute/Electrocute.png', 5: '' },
        perkNames: {},
      });
      return { without, with: ask() };
    });
    assert.deepEqual(urls.without, Array(10).fill(null));
    assert.deepEqual(urls.with, [
      DDRAGON + '/cdn/15.22.1/img/item/3157.png',
      DDRAGON + '/cdn/15.22.1/img/champion/MonkeyKing.png',
      DDRAGON + '/cdn/15.22.1/img/spell/SummonerFlash.png',
      null,
      null,
      DDRAGON + '/cdn/img/perk-images/Styles/Domination/Electrocute/Electrocute.png',
      null,
      null,
      null,
      DDRAGON + '/cdn/15.22.1/img/item/no such item.png',
    ]);
  });
});

describe('bridge', () => {
  it('passes commands and rejections through unchanged and hands handlers the payload', async () => {
    const host = new FakeHost({
      fetch_build: (args) => ({ status: 'noData', echo: args }),
      check_update: () => {
        throw 'no network';
      },
    });
    const { page } = await session.open({ host });
    const seen = await page.evaluate(async () => {
      const { invoke, listen } = await import('/bridge.js');
      const got = [];
      listen('lcu:status', (payload) => got.push(payload));
      window.__QUILLFORGE_DISPATCH__('lcu:status', { event: 'entered' });
      const ok = await invoke('fetch_build', { champion: 'Ahri', role: 'middle', opponent: '' });
      const err = await invoke('check_update').catch((e) => ({ rejected: e }));
      const unknown = await invoke('nope').catch((e) => ({ rejected: e }));
      return { got, ok, err, unknown };
    });
    assert.deepEqual(seen.got, [{ event: 'entered' }]);
    assert.deepEqual(seen.ok, { status: 'noData', echo: { champion: 'Ahri', role: 'middle', opponent: '' } });
    assert.deepEqual(seen.err, { rejected: 'no network' });
    assert.deepEqual(seen.unknown, { rejected: 'command "nope" not found' });
  });

  it('outside the app window invoke rejects and listen stays quiet, also once a bridge appears', async () => {
    const { page } = await session.open({ host: false });
    const rejected = await page.evaluate(async () => {
      const { invoke, listen } = await import('/bridge.js');
      window.got = [];
      listen('lcu:status', (p) => window.got.push(p));
      return invoke('source_label').then(() => null, (e) => e.message);
    });
    // The bridge arrives late: a later call finds it, the earlier subscription stays empty.
    await page.evaluate(
      'window.__qfChannel = { postMessage: () => Promise.resolve(\'{"ok":"late"}\') };\n' +
        bridgeScript('window.__qfChannel'),
    );
    const outcome = await page.evaluate(async () => {
      const { invoke, el } = await import('/bridge.js');
      window.__QUILLFORGE_DISPATCH__('lcu:status', { event: 'entered' });
      const later = await invoke('source_label');
      let missing;
      try {
        el('no-such-element');
      } catch (e) {
        missing = e.message;
      }
      return { got: window.got, later, missing };
    });
    outcome.rejected = rejected;
    assert.deepEqual(outcome, {
      rejected: 'not running inside the app window',
      got: [],
      later: 'late',
      missing: 'missing #no-such-element',
    });
  });
});
