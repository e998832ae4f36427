// The look that the style sheet gives the document and the classes the script writes, read back
// as computed styles and boxes, and the full build photographed at 420 × 700.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { catalogue, fullBuild } from './fixtures.mjs';
import { animationsEnded, assertFoldRoom, driveScript, emit, inkRuns, pageSession, pngSize, shotPath } from './support.mjs';

const session = pageSession();

const CATALOGUE = catalogue();
const rgb = (hex) => {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
};
const C = {
  raised: rgb('#1b1f26'), hair: rgb('#23272f'), n7: rgb('#4a515c'), muted: rgb('#a2abb8'),
  accent: rgb('#2fd4c4'), amber: rgb('#f0b429'), red: rgb('#f2555a'), green: rgb('#46c98b'),
  faint: rgb('#6d7683'), transparent: 'rgba(0, 0, 0, 0)',
};

// Computed style values of the first element matching each selector.
function styles(page, wanted) {
  return page.evaluate((w) => {
    const out = {};
    for (const [sel, props] of Object.entries(w)) {
      const node = document.querySelector(sel);
      const cs = node && getComputedStyle(node);
      out[sel] = node ? Object.fromEntries(props.map((p) => [p, cs.getPropertyValue(p)])) : null;
    }
    return out;
  }, wanted);
}

const box = (page, sel) => page.locator(sel).first().evaluate((n) => {
  const r = n.getBoundingClientRect();
  return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width, height: r.height };
});

describe('document', () => {
  it('holds the skeleton the script and the style sheet share, with its static texts', async () => {
    const { page } = await session.open({ host: false });
    const read = await page.evaluate(() => {
      const attrs = ['hidden', 'disabled', 'role', 'aria-label', 'aria-pressed', 'aria-expanded', 'aria-controls',
        'aria-autocomplete', 'placeholder', 'autocomplete', 'spellcheck', 'list', 'data-go', 'data-role'];
      const one = (n) => [n.tagName.toLowerCase(), n.id, n.className,
        Object.fromEntries(attrs.filter((a) => n.hasAttribute(a)).map((a) => [a, n.getAttribute(a)])),
        n.children.length && !n.matches('button') ? null : n.textContent.trim()];
      return {
        head: [document.documentElement.lang, document.characterSet, document.querySelector('meta[name=viewport]').content,
          document.title, document.querySelector('link[rel=stylesheet]').getAttribute('href')],
        script: Array.from(document.scripts, (s) => [s.type, s.getAttribute('src'), s.parentElement.tagName, s.previousElementSibling?.id]),
        app: Array.from(document.querySelectorAll('#app *:not(.empty *)'), one),
        notices: Array.from(document.querySelectorAll('.empty'), (e) => [e.parentElement.id, e.children.length, e.querySelector('p').textContent]),
      };
    });
    assert.deepEqual(read.head, ['en', 'UTF-8', 'width=device-width, initial-scale=1', 'quillforge', './styles.css']);
    assert.deepEqual(read.script, [['module', './main.js', 'BODY', 'app']]);
    const off = { 'aria-pressed': 'false' };
    assert.deepEqual(read.app, [
      ['div', 'update', 'update', { hidden: '' }, null],
      ['span', 'update-text', 'update-text', {}, ''],
      ['button', 'update-install', 'btn pri', {}, 'Download'],
      ['div', '', 'modes', { role: 'group', 'aria-label': 'Mode' }, null],
      ['button', '', '', { 'aria-pressed': 'true', 'data-go': 'search' }, 'Search'],
      ['button', '', '', { ...off, 'data-go': 'live' }, 'Live'],
      ['section', 's-search', 'screen on', {}, null],
      ['div', '', 'search-wrap', {}, null],
      ['input', 'champ', 'input', { role: 'combobox', 'aria-label': 'Champion', 'aria-expanded': 'false', 'aria-controls': 'suggest',
        'aria-autocomplete': 'list', placeholder: 'Search a champion', autocomplete: 'off', spellcheck: 'false' }, ''],
      ['ul', 'suggest', 'suggest', { hidden: '', role: 'listbox', 'aria-label': 'Champion matches' }, ''],
      ['input', 'vs', 'input vs', { 'aria-label': 'Lane opponent', placeholder: 'vs \u2014 optional', autocomplete: 'off', spellcheck: 'false', list: 'roster' }, ''],
      ['datalist', 'roster', '', {}, ''],
      ['div', 'roles', 'roles', { role: 'group', 'aria-label': 'Role' }, null],
      ['button', '', 'role', { ...off, 'data-role': 'top' }, 'Top'],
      ['button', '', 'role', { ...off, 'data-role': 'jungle' }, 'Jungle'],
      ['button', '', 'role', { 'aria-pressed': 'true', 'data-role': 'middle' }, 'Mid'],
      ['button', '', 'role', { ...off, 'data-role': 'bottom' }, 'Bot'],
      ['button', '', 'role', { ...off, 'data-role': 'utility' }, 'Support'],
      ['div', 'results', 'body', {}, null],
      ['div', '', 'empty', {}, null],
      ['div', '', 'foot', {}, null],
      ['button', 'import-runes', 'btn', { disabled: '' }, 'Import runes'],
      ['button', 'import-items', 'btn', { disabled: '' }, 'Import items'],
      ['section', 's-live', 'screen', {}, null],
      ['div', '', 'hdr', {}, null],
      ['div', 'live-portrait', 'portrait', {}, '\u2014'],
      ['div', '', 'hdr-main', {}, null],
      ['div', 'live-name', 'hdr-name', {}, 'Live'],
      ['div', 'live-sub', 'hdr-sub', {}, 'Waiting for the League client'],
      ['span', 'live-pill', 'pill off', {}, 'Offline'],
      ['div', 'live-body', 'body', {}, null],
      ['div', '', 'empty', {}, null],
      ['div', '', 'foot', {}, null],
      ['button', 'live-import-runes', 'btn pri', { disabled: '' }, 'Import runes'],
      ['button', 'live-import-items', 'btn', { disabled: '' }, 'Import items'],
    ]);
    assert.deepEqual(read.notices, [
      ['results', 1, 'Type a champion and pick a role.'],
      ['live-body', 1, "League isn't running. This screen fills itself when you lock a champion."],
    ]);
  });
});

describe('frame', () => {
  it('shows Search alone at load; a hidden banner takes no space, a shown one cuts its text', async () => {
    const { page } = await session.open();
    assert.equal((await box(page, '#update')).height, 0);
    assert.equal((await box(page, '#s-live')).height, 0);
    const modes = await box(page, '.modes');
    assert.equal(modes.top, 0);
    await page.evaluate(() => {
      document.getElementById('update-text').textContent = 'Version 0.2.0 is available. '.repeat(6);
      document.getElementById('update-install').textContent = 'Install';
      document.getElementById('update').hidden = false;
    });
    const [banner, strip] = [await box(page, '#update'), await box(page, '.modes')];
    assert.ok(banner.height > 0 && banner.bottom <= strip.top, 'the banner sits above the mode strip');
    const cut = await page.evaluate(() => {
      const t = document.getElementById('update-text');
      const b = document.getElementById('update-install');
      return { cut: t.scrollWidth > t.clientWidth, lines: Math.round(t.getBoundingClientRect().height / 18), button: b.scrollWidth <= b.clientWidth };
    });
    assert.deepEqual(cut, { cut: true, lines: 1, button: true });
    assert.deepEqual((await styles(page, { '#update-text': ['text-overflow', 'white-space'] }))['#update-text'],
      { 'text-overflow': 'ellipsis', 'white-space': 'nowrap' });
  });

  it('only the screen body scrolls; the search area and the footer stay put', async () => {
    const { page } = await session.open();
    const before = [await box(page, '.search-wrap'), await box(page, '#s-search .foot')];
    const scrolled = await page.evaluate(() => {
      const results = document.getElementById('results');
      results.innerHTML = '<div class="thin">line</div>'.repeat(200);
      results.scrollTop = 400;
      return { body: results.scrollTop, page: document.scrollingElement.scrollTop };
    });
    assert.deepEqual(scrolled, { body: 400, page: 0 });
    const after = [await box(page, '.search-wrap'), await box(page, '#s-search .foot')];
    assert.deepEqual(after, before);
    assert.equal(before[1].bottom, 700, 'the footer ends at the window bottom');
  });

  it('a notice is centred in the free height and wraps at 34 characters', async () => {
    const { page } = await session.open();
    await page.evaluate(() => {
      document.querySelector('#results .empty p').textContent = 'word '.repeat(40);
    });
    const [body, p] = [await box(page, '#results'), await box(page, '#results .empty p')];
    const mid = (b) => (b.top + b.bottom) / 2;
    assert.ok(Math.abs(mid(body) - mid(p)) < 12, 'centred vertically (less the body padding)');
    assert.ok(Math.abs((body.left + body.right) / 2 - (p.left + p.right) / 2) < 6, 'centred horizontally');
    const width = await page.evaluate(() =>
      parseFloat(getComputedStyle(document.querySelector('#results .empty p')).maxWidth));
    assert.ok(p.width <= width + 0.5 && width > 150 && width < 300, `34ch is ${width}px`);
  });

  it('the open match list sits under the champion box, covers neither the opponent box nor the roles, and scrolls past 236 px', async () => {
    const { page } = await session.open();
    const closed = [await box(page, '#vs'), await box(page, '#roles')];
    await page.evaluate(() => {
      const list = document.getElementById('suggest');
      list.innerHTML = '<li role="option" aria-selected="false"><span class="sug-portrait"></span><span>Name</span></li>'.repeat(12);
      list.hidden = false;
    });
    const [champ, list, vs, roles] = [await box(page, '#champ'), await box(page, '#suggest'), await box(page, '#vs'), await box(page, '#roles')];
    assert.equal(list.height, 236);
    assert.ok(list.top > champ.bottom && list.bottom < vs.top, 'between the champion box and the opponent box');
    assert.ok(vs.top > closed[0].top && roles.top > closed[1].top, 'the boxes below make room for it');
    const reached = await page.evaluate(() => {
      const at = (sel) => {
        const r = document.querySelector(sel).getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return hit === document.querySelector(sel);
      };
      return [at('#vs'), ...Array.from(document.querySelectorAll('.role'), (_, i) => at(`.role:nth-child(${i + 1})`))];
    });
    assert.deepEqual(reached, [true, true, true, true, true, true]);
  });

  it('a disabled primary button is grey, also under the pointer', async () => {
    const { page } = await session.open();
    await page.evaluate(() => {
      document.getElementById('s-live').classList.add('on');
      document.getElementById('s-search').classList.remove('on');
    });
    const read = async () => (await styles(page, { '#live-import-runes': ['background-color', 'border-top-color', 'color', 'font-weight', 'opacity'] }))['#live-import-runes'];
    const still = await read();
    await page.hover('#live-import-runes', { force: true });
    await page.waitForTimeout(200);
    assert.deepEqual(await read(), still);
    assert.deepEqual(still, { 'background-color': C.raised, 'border-top-color': C.hair, color: C.n7, 'font-weight': '600', opacity: '1' });
  });

  it('with reduced motion the hover colours change at once', async () => {
    const { page } = await session.open({ reducedMotion: 'reduce' });
    const durations = await page.evaluate(() =>
      ['.modes button', '.role', '.btn', '#champ'].map((s) => getComputedStyle(document.querySelector(s)).transitionDuration),
    );
    assert.deepEqual(durations, ['0s, 0s, 0s', '0s, 0s, 0s', '0s, 0s, 0s', '0s, 0s, 0s']);
  });
});

describe('written classes', () => {
  it('rails, tiles, standings and lane lines take their colours; amber only for rules', async () => {
    const { page } = await session.open();
    await page.evaluate(async () => {
      const r = await import('/render.js');
      const { tile } = await import('/icons.js');
      document.getElementById('results').innerHTML =
        r.block('Stat', '', tile(1, 'A'), 'rail') +
        r.block('Mid', '', tile(2, 'B', 'tile key', 'perk'), 'rail mid') +
        r.block('Low', '', tile(3, 'C', 'tile sm', 'perk'), 'rail lo') +
        r.suggestionBlock('Rule', [{ itemId: 4, priority: 'rush', reason: 'why', source: 'rule' }], { 4: 'D' }) +
        ['behind', 'even', 'ahead'].map((footing) => r.standingBlock({ footing, opponent: 'Zed', goldDelta: 10, levelDelta: 0, goldInHand: 0 })).join('') +
        ['ours', 'theirs', 'even'].map((laneAdvantage) => r.matchupBlock({ opponent: { key: 'Zed', name: 'Zed' }, laneAdvantage })).join('');
    });
    const got = await page.evaluate(() => {
      const cs = (n, p) => getComputedStyle(n).getPropertyValue(p);
      const all = (sel, fn) => Array.from(document.querySelectorAll(sel), fn);
      return {
        rails: all('#results .block > :first-child', (n) => [n.className, cs(n, 'background-color'), n.getBoundingClientRect().width]),
        titles: all('#results .block-t', (n) => n.getBoundingClientRect().left),
        tiles: all('#results .tile', (n) => [n.className, n.getBoundingClientRect().width, cs(n, 'border-top-color'), cs(n.querySelector('.tile-l'), 'color'), cs(n.querySelector('.tile-l'), 'font-size')]),
        sug: all('#results .sug-txt b', (n) => cs(n, 'color')),
        gold: all('#results .state-n', (n) => cs(n, 'color')),
        lane: all('#results .vs-sub', (n) => cs(n, 'color')),
      };
    });
    assert.deepEqual(got.rails, [
      ['rail', C.transparent, 2], ['rail mid', C.transparent, 2], ['rail lo', C.transparent, 2], ['rail rule', C.amber, 2],
    ]);
    assert.equal(new Set(got.titles).size, 1, 'every block title lines up');
    assert.deepEqual(got.tiles, [
      ['tile', 32, C.hair, C.faint, '9px'],
      ['tile key', 44, rgb('#1f8a80'), C.accent, '9px'],
      ['tile sm', 24, C.hair, C.faint, '8px'],
      ['tile rule', 32, C.amber, C.amber, '9px'],
    ]);
    assert.deepEqual(got.sug, [C.amber]);
    assert.deepEqual(got.gold, [C.red, C.muted, C.accent]);
    assert.deepEqual(got.lane, [C.green, C.red, C.muted]);
  });

  it('a tile hides its label once its art has loaded, and keeps it while the art fails', async () => {
    const { page } = await session.open();
    session.server.art.missing = new Set(['/cdn/15.22.1/img/item/2.png']);
    try {
      await page.evaluate(async (cat) => {
        const { tile, paintIcons, setIcons } = await import('/icons.js');
        setIcons(cat);
        document.getElementById('results').innerHTML = tile(1, 'Loads') + tile(2, 'Fails');
        paintIcons();
      }, CATALOGUE);
      await page.waitForFunction(() => document.querySelector('#results .tile.has-art') && document.querySelectorAll('#results img').length === 1);
      const shown = await page.evaluate(() =>
        Array.from(document.querySelectorAll('#results .tile-l'), (l) => getComputedStyle(l).display));
      assert.deepEqual(shown, ['none', 'block']);
    } finally {
      session.server.art.missing = new Set();
    }
  });
});

describe('fold', () => {
  it('the sign turns alone and keeps its room before the summary text, closed and open', async (t) => {
    const { page } = await session.open();
    await emit(page, 'lcu:status', { event: 'lockfileUnreadable', path: 'C:/Riot/lockfile', detail: 'Access denied' });
    // What the sign's box computes to, and the room between its ink and the text's in a shot.
    const read = async (name) => {
      const seen = await page.evaluate(() => {
        const summary = document.querySelector('#live-body details.where summary');
        const sign = getComputedStyle(summary, '::before');
        const r = summary.getBoundingClientRect();
        return {
          style: { sign: sign.content, display: sign.display, turn: sign.transform, text: summary.textContent },
          box: { top: r.top, bottom: r.bottom, left: r.left, right: r.right },
        };
      });
      const file = shotPath(name);
      await page.screenshot({ path: file });
      return { ...seen.style, runs: inkRuns(file, seen.box) };
    };
    await animationsEnded(page);
    const open = await read('chromium-fold-open.png');
    await page.evaluate(() => {
      const summary = document.querySelector('#live-body details.where summary');
      summary.parentElement.open = false;
      getComputedStyle(summary, '::before').transform;  // starts the turn back
    });
    await animationsEnded(page);
    const closed = await read('chromium-fold-closed.png');
    const turned = 'matrix(0, 1, -1, 0, 0, 0)';
    const style = ({ sign, display, turn, text }) => ({ sign, display, turn, text });
    assert.deepEqual(style(open), { sign: '"\u203a"', display: 'inline-block', turn: turned, text: 'What went wrong' });
    assert.deepEqual(style(closed), { ...style(open), turn: 'none' });
    const room = assertFoldRoom(closed.runs, open.runs);
    t.diagnostic(`room after the sign: ${room.closed} px closed, ${room.open} px open`);
  });
});

describe('screenshots', () => {
  for (const [name, mode] of [['chromium-build-art.png', 'serve'], ['chromium-build-no-art.png', 'refuse']]) {
    it(`the full build at 420 × 700 with art ${mode === 'serve' ? 'served' : 'refused'}`, async () => {
      session.server.art.mode = mode;
      try {
        const { page, errors } = await session.open();
        const report = JSON.parse(await page.evaluate(`(async () => { ${driveScript(fullBuild(), CATALOGUE)} })()`));
        const file = shotPath(name);
        await page.screenshot({ path: file });
        assert.deepEqual(pngSize(file), { width: 420, height: 700 });
        assert.deepEqual(report.violations, []);
        assert.deepEqual(errors, []);
        if (mode === 'serve') assert.ok(report.images > 10, `${report.images} images in view`);
        else assert.equal(report.images, 0);
      } finally {
        session.server.art.mode = 'serve';
      }
    });
  }
});
