// The Live screen in chromium with a fake bridge: statuses, builds, advice and game readings in
// the orders League sends them, and what the header and the body show after each.

import test from 'node:test';
import assert from 'node:assert/strict';
import { CATALOGUE, ROSTER, openScreens } from './screens.mjs';

const roster = ROSTER;

function start({ settings = undefined } = {}) {
  const answers = {
    client_status: { ok: null },
    data_dragon: { ok: CATALOGUE },
    source_label: { ok: 'OP.GG' },
    check_update: { ok: null },
  };
  if (settings) answers.client_settings = settings;
  return openScreens({ answers });
}

const rule = (itemId, priority, reason) => ({ itemId, priority, reason, source: 'rule' });
const itemNames = { 3075: 'Thornmail', 3068: 'Sunfire Aegis', 1029: 'Cloth Armor', 6630: 'Goredrinker' };

const wukongBuild = {
  status: 'found',
  champion: { key: 'MonkeyKing', name: 'Wukong' },
  role: 'jungle',
  source: { providerLabel: 'OP.GG', patch: '16.17.1' },
  items: {
    core: [{ items: [{ id: 6630, name: 'Goredrinker' }] }],
    situational: [{ items: [{ id: 3075, name: 'Thornmail' }] }],
  },
  skills: {},
};
const liveBuild = (lookup, extra = {}) => ({
  championKey: 'MonkeyKing',
  position: 'jungle',
  inferredRole: false,
  lookup,
  error: null,
  ...extra,
});
const locked = (championKey = 'MonkeyKing', assignedPosition = 'jungle') => ({
  event: 'locked',
  championId: 62,
  championKey,
  assignedPosition,
});
const suggestions = {
  threat: [rule(3075, 'rush', 'Their team heals a lot.')],
  gaps: [rule(3068, 'core', 'Your team has no frontline.')],
  itemNames,
};
const reading = (extra = {}) => ({
  event: 'playing',
  champion: 'Wukong',
  championKey: 'MonkeyKing',
  role: 'jungle',
  level: 3,
  gameTime: 65.4,
  standing: { footing: 'behind', opponent: 'Lee Sin', goldDelta: -1250, levelDelta: -1, goldInHand: 300 },
  opponentKey: 'LeeSin',
  threat: [rule(3075, 'rush', 'Five of them heal.')],
  state: [rule(1029, 'rush', 'You are behind on gold.')],
  itemNames,
  ...extra,
});

// What the Live screen shows: the header, and the body as a list of its pieces.
function screen(h) {
  return h.page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const body = Array.from(document.getElementById('live-body').children, (n) => {
      if (n.classList.contains('block')) return 'block:' + n.querySelector('.block-t').textContent;
      if (n.classList.contains('state')) return 'standing:' + n.textContent;
      if (n.classList.contains('empty')) return 'empty:' + n.querySelector('p').textContent;
      if (n.classList.contains('bad')) return 'bad:' + n.textContent;
      if (n.classList.contains('thin')) return 'note:' + n.textContent;
      return 'other:' + n.className;
    });
    return {
      name: text('live-name'),
      sub: text('live-sub'),
      pill: text('live-pill') + ' (' + document.getElementById('live-pill').className + ')',
      portrait: text('live-portrait'),
      on: document.querySelector('.screen.on')?.id,
      body,
      flagged: document.querySelectorAll('#live-body .seq-why').length,
    };
  });
}

async function toSearch(h) {
  await h.page.click('.modes [data-go="search"]');
}

// Marks the body's first piece, to tell a rewrite from a body left alone.
async function markBody(h) {
  await h.page.evaluate(() => {
    document.getElementById('live-body').firstElementChild.dataset.mark = 'kept';
  });
}
const bodyKept = (h) =>
  h.page.evaluate(() => document.getElementById('live-body').firstElementChild?.dataset.mark === 'kept');

// A found build's blocks and its provenance note.
const buildBlocks = ['block:Core build', 'block:Situational', 'other:note'];

test('each status kind: header, notice and whether it brings the Live screen forward', async () => {
  const offline = "League isn't running. This screen fills itself when you lock a champion.";
  const table = [
    [{ event: 'clientOffline', searched: [] }, 'Waiting for the League client', 'Offline (pill off)', ['empty:' + offline], 's-search'],
    [{ event: 'lockfileUnreadable', path: 'C:/Riot/<lockfile>', detail: 'Access denied & more' }, "Found League, can't read it", "Can't read (pill off)", ["other:"], 's-live'],
    [{ event: 'clientConnected' }, 'Client is open', 'Connected (pill)', ['empty:Waiting for champ select.'], 's-search'],
    [{ event: 'unreadable', reason: 'x' }, "Can't read champ select", 'Confused (pill off)', ["empty:League changed something this app reads, so it can't tell what you picked. Search for your champion above and the build still works."], 's-live'],
    [{ event: 'entered' }, 'Pick your champion', 'In select (pill)', ['empty:Lock a champion and the build appears here.'], 's-live'],
    [locked(), 'Jungle', 'Locked (pill)', ['empty:Looking up Wukong\u2026'], 's-live'],
    [locked('Ahri', ''), 'No lane in this mode', 'Locked (pill)', ['empty:Looking up Ahri\u2026'], 's-live'],
    [locked('Ahri', 'mid'), 'mid', 'Locked (pill)', ['empty:Looking up Ahri\u2026'], 's-live'],
    // The roster is matched exactly: a key in other letters stays as it came.
    [locked('monkeyking', 'top'), 'Top', 'Locked (pill)', ['empty:Looking up monkeyking\u2026'], 's-live'],
    [{ event: 'left' }, 'Waiting for the League client', 'Connected (pill)', ['empty:' + offline], 's-search'],
    [{ event: 'compChanged', ally: [1], enemy: [2] }, 'Waiting for the League client', 'Offline (pill off)', ['empty:' + offline], 's-search'],
    [{ event: 'somethingNew' }, 'Waiting for the League client', 'Offline (pill off)', ['empty:' + offline], 's-search'],
  ];
  const h = await start({ settings: { err: 'no settings' } });
  for (const [status, sub, pill, body, on] of table) {
    // A fresh page for every row.
    await h.page.reload();
    await h.settle();
    await h.emit('lcu:status', status);
    const got = await screen(h);
    const row = status.event + ' ' + (status.assignedPosition ?? '');
    assert.equal(got.sub, sub, row);
    assert.equal(got.pill, pill, row);
    assert.equal(got.on, on, row);
    if (body[0] === 'other:') {
      // The lockfile notice names the file, escaped, in an open fold.
      const fold = await h.page.evaluate(() => {
        const d = document.querySelector('#live-body details.where');
        return { open: d.open, summary: d.querySelector('summary').textContent, path: d.querySelector('li code').textContent, text: d.textContent };
      });
      assert.deepEqual(
        [fold.open, fold.summary, fold.path],
        [true, 'What went wrong', 'C:/Riot/<lockfile>'],
      );
      assert.match(fold.text, /Access denied & more/);
      assert.match(await h.text('#live-body'), /League is running, but this app can't read its lockfile\./);
    } else {
      assert.deepEqual(got.body, body, row);
    }
    const names = { MonkeyKing: 'Wukong', Ahri: 'Ahri', monkeyking: 'monkeyking' };
    assert.equal(got.name, status.event === 'locked' ? names[status.championKey] : 'Live', row);
  }
  assert.deepEqual(h.errors, []);
  await h.dispose();
});

test('a run of League from champ select through the game and into the next champ select', async () => {
  const h = await start();
  const steps = [
    ['lcu:status', { event: 'clientConnected' }, { on: 's-search', sub: 'Client is open', body: ['empty:Waiting for champ select.'] }],
    ['lcu:status', { event: 'entered' }, { on: 's-live', pill: 'In select (pill)', body: ['empty:Lock a champion and the build appears here.'] }],
    ['lcu:status', { event: 'compChanged', ally: [62], enemy: [64] }, { body: ['empty:Lock a champion and the build appears here.'] }],
    ['lcu:status', locked(), { on: 's-live', name: 'Wukong', portrait: 'WU', sub: 'Jungle', body: ['empty:Looking up Wukong\u2026'] }],
    ['lcu:suggestions', suggestions, { body: ['block:Against this team', 'block:For your team', 'empty:Looking up Wukong\u2026'] }],
    ['live:build', liveBuild(wukongBuild), { body: ['block:Against this team', 'block:For your team', ...buildBlocks], flagged: 1 }],
    ['lcu:status', { event: 'left' }, { sub: 'Jungle \u00b7 champ select ended', pill: 'Connected (pill)', flagged: 1 }],
    ['game:state', reading(), {
      on: 's-live',
      name: 'Wukong',
      sub: 'Jungle \u00b7 1:05 \u00b7 level 3',
      pill: 'In game (pill)',
      body: ['standing:\u22121,250gBehind Lee Sin \u00b7 1 level down', 'block:Because you are behind', 'block:Against this team', 'block:For your team', ...buildBlocks],
    }],
    ['game:state', reading({ gameTime: 95 }), { on: 's-search', sub: 'Jungle \u00b7 1:35 \u00b7 level 3', kept: true }],
    ['game:state', { event: 'noGame' }, {
      pill: 'Game over (pill off)',
      sub: 'Jungle \u00b7 game ended',
      body: ['block:Against this team', 'block:For your team', ...buildBlocks],
    }],
    ['game:state', { event: 'noGame' }, { sub: 'Jungle \u00b7 game ended', kept: true }],
    ['lcu:status', { event: 'entered' }, {
      on: 's-live',
      name: 'Live',
      portrait: '\u2014',
      sub: 'Pick your champion',
      pill: 'In select (pill)',
      body: ['empty:Lock a champion and the build appears here.'],
    }],
  ];
  for (const [event, payload, want] of steps) {
    await toSearch(h);
    if (want.kept) await markBody(h);
    await h.emit(event, payload);
    const got = await screen(h);
    const label = event + ' ' + (payload.event ?? '');
    for (const [k, v] of Object.entries(want)) {
      if (k === 'kept') assert.equal(await bodyKept(h), true, label + ': body rewritten');
      else if (k === 'on' && v === 's-search') assert.equal(got.on, v, label);
      else assert.deepEqual(got[k], v, label + ' ' + k);
    }
    if (!want.on) assert.equal(got.on, 's-search', label + ' must not switch screens');
  }
  // The game's threat reading replaced champ select's, and stays after the game.
  assert.equal(h.errors.length, 0, h.errors.join());
  await h.dispose();
});

test('a build and its advice end in the same picture in either order', async () => {
  const pictures = [];
  for (const buildFirst of [true, false]) {
    const h = await start();
    await h.emit('lcu:status', locked());
    if (buildFirst) await h.emit('live:build', liveBuild(wukongBuild));
    await h.emit('lcu:suggestions', suggestions);
    if (!buildFirst) await h.emit('live:build', liveBuild(wukongBuild));
    // Art loads (or fails) on its own time; the picture is the markup around it.
    pictures.push(
      await h.page.evaluate(() => {
        const copy = document.getElementById('live-body').cloneNode(true);
        for (const img of copy.querySelectorAll('img')) img.remove();
        for (const held of copy.querySelectorAll('.has-art')) held.classList.remove('has-art');
        return copy.innerHTML;
      }),
    );
    assert.equal((await screen(h)).flagged, 1);
    await h.dispose();
  }
  assert.equal(pictures[0], pictures[1]);
});

test('builds for another champion are dropped; a new lock never shows the old build', async () => {
  const h = await start();
  await h.emit('lcu:status', locked());
  await h.emit('lcu:suggestions', suggestions);
  const before = await h.html('#live-body');
  await h.emit('live:build', liveBuild(wukongBuild, { championKey: 'Ahri' }));
  assert.equal(await h.html('#live-body'), before);

  await h.emit('live:build', liveBuild(wukongBuild));
  await h.emit('lcu:status', locked('LeeSin'));
  assert.deepEqual((await screen(h)).body, ['block:Against this team', 'block:For your team', 'empty:Looking up Lee Sin\u2026']);
  // Advice arriving for the new lock redraws no build of the old one.
  await h.emit('lcu:suggestions', suggestions);
  assert.deepEqual((await screen(h)).body, ['block:Against this team', 'block:For your team', 'empty:Looking up Lee Sin\u2026']);
  await h.dispose();
});

test('what the build slot shows for each kind of lookup outcome', async () => {
  const table = [
    [{ lookup: null, error: 'OP.GG is unreachable: timed out' }, ["bad:Couldn't load that. OP.GG is unreachable: timed out"]],
    [{ lookup: null }, ['empty:Nothing came back for Wukong.']],
    [{ lookup: { status: 'noData', championKey: 'MonkeyKing', championName: 'MonkeyKing', role: 'jungle', detail: 'No games <yet>.' } }, ['empty:No data for Wukong jungle. No games <yet>.']],
    [{ lookup: { ...wukongBuild, items: {} } }, ['empty:Wukong came back with an empty build.']],
    [{ inferredRole: true, lookup: { ...wukongBuild, role: 'utility' } }, ['note:No lane in this mode. Showing Wukong Support, the lane it is played in most.', ...buildBlocks]],
  ];
  const h = await start();
  for (const [payload, body] of table) {
    await h.page.reload();
    await h.settle();
    // Nothing locked: the page opened during a game; every build is taken.
    await h.emit('live:build', liveBuild(null, payload));
    assert.deepEqual((await screen(h)).body, body, JSON.stringify(payload));
  }
  await h.dispose();
});

test('a page opened during a game: the build is drawn and the first reading switches once', async () => {
  const h = await start();
  await h.emit('live:build', liveBuild(wukongBuild));
  assert.equal((await screen(h)).on, 's-search');
  await h.emit('game:state', reading({ role: null, level: 0, standing: null, threat: [], state: [] }));
  const got = await screen(h);
  assert.equal(got.on, 's-live');
  assert.equal(got.sub, '1:05');
  assert.equal(got.name, 'Wukong');
  assert.deepEqual(got.body, buildBlocks);
  // A game with nothing to say, and nothing held.
  await h.page.reload();
  await h.settle();
  await h.emit('game:state', reading({ standing: null, threat: [], state: [], champion: null, championKey: null, role: null }));
  const empty = await screen(h);
  assert.deepEqual(empty.body, ['empty:Nothing to say about this game yet.']);
  assert.equal(empty.name, 'Live');
  assert.equal(empty.portrait, '\u2014');
  await h.emit('game:state', { event: 'noGame' });
  assert.equal((await screen(h)).sub, 'game ended');
  await h.dispose();
});

test('the offline notice: the paths fold, the settings asked once and shown while offline', async () => {
  const h = await start();
  const searched = ['/home/u/.wine/drive_c/Riot Games/League of Legends/lockfile', '/tmp/<odd>'];
  await h.emit('lcu:status', { event: 'clientOffline', searched });
  const asks = await h.calls('client_settings');
  assert.equal(asks.length, 1);
  const fold = () =>
    h.page.evaluate(() => {
      const d = document.querySelector('#live-body details.where');
      return d && { open: d.open, summary: d.querySelector('summary').textContent, paths: Array.from(d.querySelectorAll('li code'), (c) => c.textContent), text: d.textContent };
    });
  assert.deepEqual(await fold(), { open: false, summary: 'Where this app looked', paths: searched, text: (await fold()).text });
  assert.doesNotMatch((await fold()).text, /Add its lockfile/);
  // The reply lands while offline: the fix appears; a null lockfile says nothing of it.
  await h.answer(asks[0].id, { configFile: '/home/u/.config/com.quillforge.desktop/providers.json', lockfile: null });
  const text = (await fold()).text;
  assert.match(text, /League installed somewhere else\? Add its lockfile to\/home\/u\/\.config\/com\.quillforge\.desktop\/providers\.jsonas \{ "lockfile": "D:\/Games\/League of Legends\/lockfile" \} and relaunch\.$/);
  // Later offline statuses show the fix at once, without another call.
  await h.emit('lcu:status', { event: 'clientConnected' });
  await h.emit('lcu:status', { event: 'clientOffline', searched: [] });
  assert.equal(await fold(), null, 'no fold without searched paths');
  await h.emit('lcu:status', { event: 'clientOffline', searched });
  assert.match((await fold()).text, /and relaunch\.$/);
  assert.equal((await h.calls('client_settings')).length, 1);
  await h.dispose();

  // A reply that lands after the pill left "Offline" is kept for the next offline status.
  const late = await start();
  await late.emit('lcu:status', { event: 'clientOffline', searched });
  await late.emit('lcu:status', { event: 'clientConnected' });
  const [ask] = await late.calls('client_settings');
  await late.answer(ask.id, { configFile: '/c/providers.json', lockfile: 'D:/League/lockfile' });
  assert.deepEqual((await screen(late)).body, ['empty:Waiting for champ select.']);
  await late.emit('lcu:status', { event: 'clientOffline', searched });
  assert.match(await late.page.locator('#live-body details').evaluate((d) => d.textContent), /It currently says D:\/League\/lockfile\.$/);
  await late.dispose();

  // A failed call is not repeated and the fix never shows.
  const failed = await start({ settings: { err: 'state not registered' } });
  await failed.emit('lcu:status', { event: 'clientOffline', searched });
  await failed.emit('lcu:status', { event: 'clientOffline', searched });
  assert.equal((await failed.calls('client_settings')).length, 1);
  assert.doesNotMatch(await failed.page.locator('#live-body details').evaluate((d) => d.textContent), /Add its lockfile/);
  await failed.dispose();
});
