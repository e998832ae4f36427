// The Search screen in chromium with a fake bridge: ranking over the real Data Dragon roster, the
// combobox keys, the pause before a lookup, name resolution, tickets and the role strip.

import test from 'node:test';
import assert from 'node:assert/strict';
import { CATALOGUE, ROSTER, openScreens } from './screens.mjs';
import { shotPath } from './support.mjs';

const roster = ROSTER;

function start({ withRoster = true } = {}) {
  return openScreens({
    answers: {
      client_status: { ok: null },
      data_dragon: withRoster ? { ok: CATALOGUE } : { err: 'Data Dragon unreachable' },
      source_label: { ok: 'OP.GG' },
      check_update: { ok: null },
    },
  });
}

const found = (key, name, extra = {}) => ({
  status: 'found',
  champion: { key, name },
  role: 'middle',
  source: { providerLabel: 'OP.GG', patch: '16.17.1' },
  items: { core: [{ items: [{ id: 6655, name: "Luden's Companion" }] }] },
  skills: {},
  ...extra,
});

async function rows(h) {
  return h.page.$$eval('#suggest li', (items) =>
    items.map((li) => ({
      key: li.dataset.key,
      text: Array.from(li.children, (c) => c.textContent).join('|'),
      selected: li.getAttribute('aria-selected'),
    })),
  );
}

async function type(h, selector, text) {
  await h.page.locator(selector).pressSequentially(text);
}

test('the match list ranks the roster: exact, name prefix, key prefix, initials, contains', async () => {
  const h = await start();
  const table = [
    ['ks', ["K'Sante", "Kai'Sa", 'Akshan', 'Fiddlesticks', "Rek'Sai"]],
    ['vi', ['Vi', 'Viego', 'Viktor', 'Anivia', 'Sivir']],
    ['mf', ['Miss Fortune']],
    ['nw', ['Nunu & Willump']],
    // One letter: never by initials, at most eight rows.
    ['m', ['Malphite', 'Malzahar', 'Maokai', 'Master Yi', 'Mel', 'Milio', 'Miss Fortune', 'Mordekaiser']],
    ['monkey', ['Wukong']],
    ["KAI'SA", ["Kai'Sa"]],
    ['dr. mundo', ['Dr. Mundo']],
    ['...', []],
    ['éé', []],
  ];
  for (const [query, names] of table) {
    await h.page.fill('#champ', query);
    const got = await rows(h);
    assert.deepEqual(got.map((r) => r.text.split('|')[1]), names, query);
    assert.equal(await h.page.locator('#suggest').isHidden(), names.length === 0, query);
    assert.equal(await h.page.getAttribute('#champ', 'aria-expanded'), String(names.length > 0));
    if (names.length) assert.equal(got[0].selected, 'true', 'the first row is highlighted on open');
  }
  // The key shows only where it cannot be guessed from the name.
  const keys = [];
  for (const q of ['wukong', 'kaisa', 'mundo']) {
    await h.page.fill('#champ', q);
    keys.push((await rows(h))[0].text);
  }
  assert.deepEqual(keys, ['|Wukong|MonkeyKing', "|Kai'Sa", '|Dr. Mundo']);
  assert.deepEqual(h.errors, []);
  await h.dispose();
});

test('typing waits 350 ms after the last edit, and one letter never starts a lookup', async () => {
  const h = await start();
  await type(h, '#champ', 'm');
  await h.wait(1000);
  assert.equal((await h.calls('fetch_build')).length, 0);
  await type(h, '#champ', 'f');
  await h.wait(349);
  assert.equal((await h.calls('fetch_build')).length, 0);
  await h.wait(1);
  assert.deepEqual((await h.calls('fetch_build')).map((c) => c.args), [
    { champion: 'MissFortune', role: 'middle', opponent: '' },
  ]);
  assert.equal(await h.text('#results'), 'Looking up Miss Fortune\u2026');
  // A text with no letters a–z or digits opens nothing and waits for Enter, sent as typed.
  await h.page.fill('#champ', '  ?!  ');
  await h.wait(1000);
  assert.equal((await h.calls('fetch_build')).length, 1);
  await h.page.press('#champ', 'Enter');
  assert.deepEqual((await h.calls('fetch_build'))[1].args.champion, '?!');
  await h.dispose();
});

test('names resolve to keys; without a roster the text goes as typed and the error shows', async () => {
  for (const withRoster of [true, false]) {
    const h = await start({ withRoster });
    await type(h, '#champ', 'Wukong');
    await h.wait(350);
    const [call] = await h.calls('fetch_build');
    assert.equal(call.args.champion, withRoster ? 'MonkeyKing' : 'Wukong');
    assert.equal(await h.text('#results'), 'Looking up Wukong\u2026');
    assert.equal(await h.page.locator('#suggest').isHidden(), !withRoster);
    if (!withRoster) {
      await h.fail(call.id, 'no build data for Wukong');
      assert.equal(await h.text('#results'), "Couldn't load that. no build data for Wukong");
      assert.equal(await h.page.locator('#results .thin.bad').count(), 1);
    }
    await h.dispose();
  }
});

test('the combobox keys: arrows wrap, Enter picks, Escape closes, a keystroke forgets the pick', async () => {
  const h = await start();
  const selected = async () => (await rows(h)).findIndex((r) => r.selected === 'true');
  // Arrows with the list closed do nothing (and keep the caret).
  await h.page.fill('#champ', 'vi');
  await h.page.press('#champ', 'Escape');
  await h.page.evaluate(() => document.getElementById('champ').setSelectionRange(1, 1));
  await h.page.press('#champ', 'ArrowDown');
  assert.equal(await h.page.evaluate(() => document.getElementById('champ').selectionStart), 1);
  assert.equal(await h.page.locator('#suggest').isHidden(), true);

  await h.page.fill('#champ', 'vi');
  await h.page.press('#champ', 'ArrowUp');
  assert.equal(await selected(), 4, 'Up on the first row goes to the last');
  await h.page.press('#champ', 'ArrowDown');
  assert.equal(await selected(), 0, 'Down on the last row goes to the first');
  await h.page.press('#champ', 'ArrowDown');
  await h.page.press('#champ', 'Enter');
  assert.equal(await h.page.inputValue('#champ'), 'Viego');
  assert.equal(await h.page.locator('#suggest').isHidden(), true);
  // The pick cancels the pending pause: one lookup only.
  await h.wait(1000);
  assert.deepEqual((await h.calls('fetch_build')).map((c) => c.args.champion), ['Viego']);

  // A role press after a pick sends the picked key with the new role.
  await h.page.click('.role[data-role="top"]');
  const pressed = await h.page.$$eval('.role', (b) => b.map((x) => x.getAttribute('aria-pressed')));
  assert.deepEqual(pressed, ['true', 'false', 'false', 'false', 'false']);
  assert.deepEqual((await h.calls('fetch_build')).at(-1).args, {
    champion: 'Viego',
    role: 'top',
    opponent: '',
  });
  // The same button again looks up again.
  await h.page.click('.role[data-role="top"]');
  assert.equal((await h.calls('fetch_build')).length, 3);

  // After Escape, Enter still resolves the text to its best match; one more keystroke
  // forgets the pick.
  await h.page.fill('#champ', 'Viego');
  await type(h, '#champ', 'x');
  await h.page.fill('#champ', 'vik');
  await h.page.press('#champ', 'Escape');
  await h.page.press('#champ', 'Enter');
  assert.equal((await h.calls('fetch_build')).at(-1).args.champion, 'Viktor');
  assert.equal(await h.page.inputValue('#champ'), 'vik');
  await h.dispose();
});

test('clicks: a row or a role press picks and closes the list, the role is always in reach, outside closes it', async () => {
  const h = await start();
  await h.page.fill('#champ', 'ah');
  await h.page.screenshot({ path: shotPath('chromium-search-list-open.png') });
  // A real click: it fails when anything covers the button.
  await h.page.click('.role[data-role="jungle"]');
  assert.equal(await h.page.locator('#suggest').isHidden(), true);
  assert.equal(await h.page.inputValue('#champ'), 'Ahri');
  const [first] = await h.calls('fetch_build');
  assert.deepEqual(first.args, { champion: 'Ahri', role: 'jungle', opponent: '' });
  await h.answer(first.id, found('Ahri', 'Ahri', { role: 'jungle' }));
  await h.page.screenshot({ path: shotPath('chromium-search-after-pick.png') });
  const pressed = await h.page.$$eval('.role', (b) => b.map((x) => x.getAttribute('aria-pressed')));
  assert.deepEqual(pressed, ['false', 'true', 'false', 'false', 'false']);

  // The role press takes the highlighted row, as Enter would; the pick stands for the next press.
  await h.page.fill('#champ', 'ah');
  await h.page.press('#champ', 'ArrowDown');
  await h.page.click('.role[data-role="top"]');
  assert.equal(await h.page.inputValue('#champ'), 'Malzahar');
  assert.equal(await h.page.locator('#suggest').isHidden(), true);
  await h.page.click('.role[data-role="bottom"]');
  assert.deepEqual((await h.calls('fetch_build')).slice(1).map((c) => [c.args.champion, c.args.role]),
    [['Malzahar', 'top'], ['Malzahar', 'bottom']]);

  // A click on the opponent box is inside the search area and keeps the list; one in the
  // results closes it.
  await h.page.fill('#champ', 'ah');
  await h.page.click('#vs');
  assert.equal(await h.page.locator('#suggest').isHidden(), false);
  await h.page.click('#results');
  assert.equal(await h.page.locator('#suggest').isHidden(), true);

  await h.page.fill('#champ', 'ah');
  await h.page.click('#suggest li[data-key="Nilah"] span:nth-child(2)');
  assert.equal(await h.page.inputValue('#champ'), 'Nilah');
  assert.equal(await h.page.locator('#suggest').isHidden(), true);
  assert.deepEqual((await h.calls('fetch_build')).at(-1).args, {
    champion: 'Nilah',
    role: 'bottom',
    opponent: '',
  });
  // A mode button is outside the search area; switching keeps the Search screen as it was.
  await h.page.fill('#champ', 'ah');
  await h.page.click('.modes [data-go="live"]');
  assert.equal(await h.page.locator('#suggest').isHidden(), true);
  const shown = () =>
    h.page.evaluate(() => ({
      on: Array.from(document.querySelectorAll('.screen.on'), (s) => s.id),
      pressed: Array.from(document.querySelectorAll('.modes button'), (b) => b.getAttribute('aria-pressed')),
    }));
  assert.deepEqual(await shown(), { on: ['s-live'], pressed: ['false', 'true'] });
  await h.page.click('.modes [data-go="search"]');
  assert.deepEqual(await shown(), { on: ['s-search'], pressed: ['true', 'false'] });
  assert.equal(await h.page.inputValue('#champ'), 'ah');
  await h.dispose();
});

test('only the newest lookup is drawn, whichever answer comes first', async () => {
  for (const order of [
    ['second', 'first'],
    ['first', 'second'],
    ['first-fails', 'second'],
    ['second', 'first-fails'],
  ]) {
    const h = await start();
    await h.page.fill('#champ', 'Ahri');
    await h.page.press('#champ', 'Escape');
    await h.page.press('#champ', 'Enter');
    await h.page.click('.role[data-role="top"]');
    const [first, second] = await h.calls('fetch_build');
    for (const step of order) {
      if (step === 'first') await h.answer(first.id, found('Ahri', 'Ahri', { role: 'middle' }));
      if (step === 'first-fails') await h.fail(first.id, 'timed out');
      if (step === 'second') await h.answer(second.id, found('Ahri', 'Ahri', { role: 'top' }));
    }
    const text = await h.text('#results');
    assert.match(text, /Luden's Companion/, order.join());
    assert.doesNotMatch(text, /timed out|Couldn't/, order.join());
    await h.dispose();
  }
});

test('the opponent box: resolved at every lookup, empty means none, one letter waits', async () => {
  const h = await start();
  // Nothing in the champion box: the opponent alone starts nothing; Enter and roles prompt.
  await type(h, '#vs', 'zed');
  await h.wait(1000);
  await h.page.press('#vs', 'Enter');
  await h.page.click('.role[data-role="middle"]');
  await h.page.press('#champ', 'Enter');
  assert.equal((await h.calls('fetch_build')).length, 0);
  assert.equal(await h.text('#results'), 'Type a champion and pick a role.');

  await h.page.fill('#champ', 'ahri');
  await h.page.press('#champ', 'Enter');
  const [picked] = await h.calls('fetch_build');
  assert.deepEqual(picked.args, { champion: 'Ahri', role: 'middle', opponent: 'Zed' });
  assert.equal(await h.text('#results'), 'Looking up Ahri vs Zed\u2026');
  await h.answer(picked.id, found('Ahri', 'Ahri'));
  assert.match(await h.text('#results'), /This source has no Zed data/);

  // One character waits; emptying the box looks the general build up after the pause.
  await h.page.fill('#vs', 'z');
  await h.wait(1000);
  assert.equal((await h.calls('fetch_build')).length, 1);
  await h.page.fill('#vs', '');
  await h.wait(349);
  assert.equal((await h.calls('fetch_build')).length, 1);
  await h.wait(1);
  assert.deepEqual((await h.calls('fetch_build'))[1].args.opponent, '');
  // A text that matches nothing is sent and shown as typed.
  await h.page.fill('#vs', 'Qwerty');
  await h.page.press('#vs', 'Enter');
  assert.equal((await h.calls('fetch_build'))[2].args.opponent, 'Qwerty');
  assert.equal(await h.text('#results'), 'Looking up Ahri vs Qwerty\u2026');
  // The two boxes keep separate pauses.
  await h.page.fill('#vs', 'yasuo');
  await h.page.fill('#champ', 'zed');
  await h.wait(350);
  assert.equal((await h.calls('fetch_build')).length, 5);
  await h.dispose();
});

// Chromium's own list takes Enter before the page sees it; WebKitGTK's sees it after the page,
// and only when the page leaves the key's default alone (the journey presses the real one).
test("the opponent box leaves Enter to the browser's list and looks the name it takes up at once", async () => {
  const h = await start();
  await h.page.fill('#champ', 'ahri');
  await h.page.press('#champ', 'Enter');
  await type(h, '#vs', 'ze');
  await h.page.evaluate(() => addEventListener('keydown', (e) => { window.__qfEnterSuppressed = e.defaultPrevented; }));
  await h.page.press('#vs', 'Enter');
  assert.equal(await h.page.evaluate(() => window.__qfEnterSuppressed), false);
  const [, typed] = await h.calls('fetch_build');
  assert.equal(typed.args.opponent, 'Zed');
  // The name the list takes, as WebKitGTK hands it over: a plain input event right after Enter.
  await h.page.evaluate(() => {
    const vs = document.getElementById('vs');
    vs.value = 'Zeri';
    vs.dispatchEvent(new Event('input', { bubbles: true }));
  });
  const [, , taken] = await h.calls('fetch_build');
  assert.deepEqual(taken.args, { champion: 'Ahri', role: 'middle', opponent: 'Zeri' });
  assert.equal(await h.text('#results'), 'Looking up Ahri vs Zeri\u2026');
  await h.answer(typed.id, found('Ahri', 'Ahri'));
  assert.equal(await h.text('#results'), 'Looking up Ahri vs Zeri\u2026');
  // Typing on waits for the pause again.
  await type(h, '#vs', 'x');
  await h.wait(349);
  assert.equal((await h.calls('fetch_build')).length, 3);
  await h.wait(1);
  assert.equal((await h.calls('fetch_build'))[3].args.opponent, 'Zerix');
  await h.dispose();
});

test('the opponent list offers the display names of the roster', async () => {
  const h = await start();
  const options = await h.page.$$eval('#roster option', (o) => o.map((x) => x.value));
  assert.equal(options.length, roster.length);
  assert.ok(options.includes('Wukong') && !options.includes('MonkeyKing'));
  assert.ok(options.includes("Kai'Sa"));
  await h.dispose();
});
