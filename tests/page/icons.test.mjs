// Icon art: images laid over labels once loaded, failed images asked for again, rune names put
// in late, and portraits that only change for a different champion.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { catalogue } from './fixtures.mjs';
import { pageSession } from './support.mjs';

const session = pageSession();

const CATALOGUE = catalogue();

// What each holder inside #results shows: its art, whether it has `has-art`, its label and tooltip.
function holders(page) {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll('#results [data-icon]')).map((h) => ({
      icon: h.dataset.icon,
      imgs: h.querySelectorAll('img').length,
      first: h.firstElementChild?.tagName === 'IMG',
      art: h.classList.contains('has-art'),
      label: h.querySelector('.tile-l')?.textContent ?? null,
      title: h.getAttribute('title'),
    })),
  );
}

const settle = (page) =>
  page.waitForFunction(() =>
    Array.from(document.querySelectorAll('#results img')).every((i) => i.complete),
  );

describe('paintIcons', () => {
  it('adds one image per holder, marks it on load only, and names runes drawn before the catalogue', async () => {
    session.server.art.missing = new Set(['/cdn/15.22.1/img/item/9999.png']);
    const { page } = await session.open();
    await page.evaluate(async () => {
      const { tile, paintIcons } = await import('/icons.js');
      document.getElementById('results').innerHTML =
        tile(3157, "Zhonya's Hourglass") +
        tile(8112, undefined, 'tile key', 'perk') +
        tile(5008, undefined, 'tile sm', 'perk') +
        tile(4, 'Flash', 'tile', 'spell') +
        tile(9999, 'Gone') +
        '<div data-icon="item3157"></div><div data-icon=""></div>';
      paintIcons();
    });
    assert.equal(session.server.art.requests.length, 0, 'nothing is asked before the catalogue');
    assert.deepEqual((await holders(page)).map((h) => [h.imgs, h.label]), [
      [0, "Zhonya's "], [0, '#8112'], [0, '#5008'], [0, 'Flash'], [0, 'Gone'], [0, null], [0, null],
    ]);

    await page.evaluate(async (cat) => {
      const { setIcons, paintIcons } = await import('/icons.js');
      setIcons(cat);
      paintIcons();
      paintIcons();
    }, CATALOGUE);
    await settle(page);
    assert.deepEqual(await holders(page), [
      { icon: 'item:3157', imgs: 1, first: true, art: true, label: "Zhonya's ", title: "Zhonya's Hourglass" },
      { icon: 'perk:8112', imgs: 1, first: true, art: true, label: 'Electrocu', title: 'Electrocute' },
      { icon: 'perk:5008', imgs: 1, first: true, art: true, label: 'Adaptive ', title: 'Adaptive Force' },
      { icon: 'spell:4', imgs: 1, first: true, art: true, label: 'Flash', title: 'Flash' },
      { icon: 'item:9999', imgs: 0, first: false, art: false, label: 'Gone', title: 'Gone' },
      { icon: 'item3157', imgs: 0, first: false, art: false, label: null, title: null },
      { icon: '', imgs: 0, first: false, art: false, label: null, title: null },
    ]);
    const asked = (p) => session.server.art.requests.filter((r) => r === p).length;
    assert.equal(asked('/cdn/15.22.1/img/item/3157.png'), 1, 'a loading image is not asked for twice');
    assert.equal(asked('/cdn/15.22.1/img/spell/SummonerFlash.png'), 1);
    assert.equal(asked('/cdn/img/perk-images/Styles/Domination/Electrocute/Electrocute.png'), 1);
    assert.equal(asked('/cdn/15.22.1/img/item/9999.png'), 1);

    // The failed image removed itself, so the next paint asks for it anew; art in place stays.
    await page.evaluate(async () => (await import('/icons.js')).paintIcons());
    await settle(page);
    assert.equal(asked('/cdn/15.22.1/img/item/9999.png'), 2);
    assert.equal(asked('/cdn/15.22.1/img/item/3157.png'), 1);
    assert.deepEqual((await holders(page)).map((h) => h.imgs), [1, 1, 1, 1, 0, 0, 0]);
    session.server.art.missing = new Set();
    session.server.art.requests.length = 0;
  });

  it('a refused image leaves the label shown', async () => {
    session.server.art.mode = 'refuse';
    try {
      const { page } = await session.open();
      await page.evaluate(async (cat) => {
        const { tile, paintIcons, setIcons } = await import('/icons.js');
        setIcons(cat);
        document.getElementById('results').innerHTML = tile(3157, "Zhonya's Hourglass");
        paintIcons();
      }, CATALOGUE);
      await page.waitForFunction(() => document.querySelectorAll('#results img').length === 0);
      const label = await page.locator('#results .tile-l').evaluate((l) => getComputedStyle(l).display);
      assert.notEqual(label, 'none');
      assert.deepEqual((await holders(page)).map((h) => h.art), [false]);
    } finally {
      session.server.art.mode = 'serve';
    }
  });
});

describe('setPortrait', () => {
  it('repaints only for a different champion, and resets to the fallback without one', async () => {
    const { page } = await session.open();
    const steps = await page.evaluate(async (cat) => {
      const { setIcons, setPortrait } = await import('/icons.js');
      const holder = document.createElement('div');
      holder.className = 'portrait';
      document.getElementById('results').append(holder);
      const loaded = () =>
        new Promise((resolve) => {
          const img = holder.querySelector('img');
          if (!img || img.complete) resolve();
          else img.addEventListener('load', resolve, { once: true });
        });
      const state = () => ({
        text: holder.textContent,
        painted: holder.getAttribute('data-painted'),
        icon: holder.getAttribute('data-icon'),
        img: holder.querySelector('img')?.getAttribute('src') ?? null,
        art: holder.classList.contains('has-art'),
      });
      const out = [];
      setPortrait(holder, null, '—');
      out.push(state());
      setPortrait(holder, 'Ahri', 'AH');
      out.push(state()); // no catalogue yet: the fallback text alone
      setIcons(cat);
      setPortrait(holder, 'Ahri', 'XX');
      out.push(state()); // same champion: untouched, even with another fallback
      setPortrait(holder, 'MonkeyKing', 'WU');
      await loaded();
      const img = holder.querySelector('img');
      setPortrait(holder, 'MonkeyKing', 'WU');
      out.push({ ...state(), same: holder.querySelector('img') === img });
      setPortrait(holder, '', '—');
      out.push(state());
      return out;
    }, CATALOGUE);
    const art = 'https://ddragon.leagueoflegends.com/cdn/15.22.1/img/champion/MonkeyKing.png';
    assert.deepEqual(steps, [
      { text: '—', painted: '', icon: null, img: null, art: false },
      { text: 'AH', painted: 'champ:Ahri', icon: 'champ:Ahri', img: null, art: false },
      { text: 'AH', painted: 'champ:Ahri', icon: 'champ:Ahri', img: null, art: false },
      { text: 'WU', painted: 'champ:MonkeyKing', icon: 'champ:MonkeyKing', img: art, art: true, same: true },
      { text: '—', painted: '', icon: null, img: null, art: false },
    ]);
  });
});
