// Page start-up and the update banner in chromium with a fake bridge: the order of the start-up
// requests, what their answers (and failures) leave behind, and the banner's states.

import test from 'node:test';
import assert from 'node:assert/strict';
import { CATALOGUE, ROSTER, openScreens } from './screens.mjs';

const roster = ROSTER;

test('start-up subscribes and asks in one pass, in order, each once', async () => {
  const h = await openScreens();
  assert.deepEqual(await h.log(), [
    'listen:lcu:status',
    'invoke:client_status',
    'listen:live:build',
    'listen:lcu:suggestions',
    'listen:game:state',
    'invoke:data_dragon',
    'invoke:source_label',
    'invoke:check_update',
  ]);
  assert.deepEqual((await h.calls()).map((c) => c.args), [{}, {}, {}, {}]);
  await h.dispose();
});

test('client_status: null changes nothing, a status draws as its event would, an older reply loses', async () => {
  const drawn = async (steps) => {
    const h = await openScreens();
    const [status] = await h.calls('client_status');
    for (const [kind, value] of steps) {
      if (kind === 'reply') await h.answer(status.id, value);
      else await h.emit('lcu:status', value);
    }
    const got = await h.page.evaluate(() => ({
      sub: document.getElementById('live-sub').textContent,
      body: document.getElementById('live-body').innerHTML,
      on: document.querySelector('.screen.on').id,
    }));
    await h.dispose();
    return got;
  };
  const untouched = await drawn([]);
  assert.deepEqual(await drawn([['reply', null]]), untouched);
  const entered = { event: 'entered' };
  assert.deepEqual(await drawn([['reply', entered]]), await drawn([['event', entered]]));
  assert.equal((await drawn([['reply', entered]])).sub, 'Pick your champion');
  // The reply was taken before the event was handled: the event is the newer word.
  const connected = { event: 'clientConnected' };
  assert.deepEqual(await drawn([['event', connected], ['reply', entered]]), await drawn([['event', connected]]));
});

test('the catalogue adds art and the roster; a failed one leaves labels and is not asked again', async () => {
  const h = await openScreens({ answers: { client_status: { ok: null } } });
  // A build drawn before the catalogue arrives.
  await h.page.fill('#champ', 'Ahri');
  await h.page.press('#champ', 'Enter');
  const [lookup] = await h.calls('fetch_build');
  assert.equal(lookup.args.champion, 'Ahri', 'no roster yet: sent as typed');
  await h.answer(lookup.id, {
    status: 'found',
    champion: { key: 'Ahri', name: 'Ahri' },
    role: 'middle',
    source: { providerLabel: 'OP.GG' },
    items: { core: [{ items: [{ id: 6655, name: "Luden's Companion" }] }] },
    runes: [{ primaryStyle: 8100, primary: [8112] }],
    skills: {},
  });
  await h.page.evaluate(() => (document.querySelector('#results .block').dataset.mark = 'kept'));
  const [dd] = await h.calls('data_dragon');
  await h.answer(dd.id, CATALOGUE);
  const after = await h.page.evaluate(() => ({
    kept: document.querySelector('#results .block').dataset.mark === 'kept',
    images: Array.from(document.querySelectorAll('#results img'), (i) => new URL(i.src).pathname),
    rune: document.querySelector('#results [data-icon="perk:8112"] .tile-l').textContent,
    options: document.querySelectorAll('#roster option').length,
  }));
  assert.equal(after.kept, true, 'the build is not redrawn');
  assert.ok(after.images.includes('/cdn/15.22.1/img/item/6655.png'), after.images.join());
  assert.ok(after.images.includes('/cdn/img/' + CATALOGUE.perks[8112]), after.images.join());
  assert.equal(after.rune, 'Electrocu');
  assert.equal(after.options, roster.length);
  await h.dispose();

  const failed = await openScreens({ answers: { data_dragon: { err: 'Data Dragon unreachable' } } });
  await failed.page.fill('#champ', 'ah');
  await failed.page.press('#champ', 'Enter');
  const state = await failed.page.evaluate(() => ({
    images: document.querySelectorAll('img').length,
    options: document.querySelectorAll('#roster option').length,
    listHidden: document.getElementById('suggest').hidden,
    results: document.getElementById('results').textContent,
  }));
  assert.deepEqual(state, { images: 0, options: 0, listHidden: true, results: 'Looking up ah\u2026' });
  assert.equal((await failed.calls('data_dragon')).length, 1);
  assert.deepEqual(failed.errors, []);
  await failed.dispose();
});

test('the source label goes last into the Search footer, escaped', async () => {
  const h = await openScreens({ answers: { source_label: { ok: 'Builds <b>&</b> co' } } });
  const foot = await h.page.evaluate(() => {
    const f = document.querySelector('#s-search .foot');
    return { last: f.lastElementChild.outerHTML, text: f.lastElementChild.textContent };
  });
  assert.deepEqual(foot, {
    last: '<span class="src">Builds &lt;b&gt;&amp;&lt;/b&gt; co</span>',
    text: 'Builds <b>&</b> co',
  });
  assert.equal(await h.page.locator('#s-live .foot .src').count(), 0);
  await h.dispose();
});

async function banner(h) {
  return h.page.evaluate(() => {
    const bar = document.getElementById('update');
    const button = document.getElementById('update-install');
    return {
      hidden: bar.hidden,
      text: document.getElementById('update-text').textContent,
      button: button.textContent,
      disabled: button.disabled,
    };
  });
}

test('the banner stays hidden without an offer and shows the right button for one', async () => {
  const table = [
    [{ ok: null }, { hidden: true, text: '', button: 'Download', disabled: false }],
    [{ err: 'manifest out of reach' }, { hidden: true, text: '', button: 'Download', disabled: false }],
    [{ ok: { version: '0.2.0', notes: 'New things', canInstall: true } }, { hidden: false, text: 'Version 0.2.0 is available.', button: 'Install', disabled: false }],
    [{ ok: { version: '0.2.0', notes: '', canInstall: false } }, { hidden: false, text: 'Version 0.2.0 is available.', button: 'Download', disabled: false }],
  ];
  for (const [answer, want] of table) {
    const h = await openScreens({ answers: { check_update: answer } });
    assert.deepEqual(await banner(h), want, JSON.stringify(answer));
    // A press before any offer sends nothing.
    if (want.hidden) {
      await h.page.locator('#update-install').dispatchEvent('click');
      assert.deepEqual(
        (await h.calls()).filter((c) => c.cmd === 'install_update' || c.cmd === 'open_download'),
        [],
      );
    }
    await h.dispose();
  }
});

test('Install: disabled at once, false dismisses, a failure enables it again for another try', async () => {
  const h = await openScreens({ answers: { check_update: { ok: { version: '0.2.0', notes: '', canInstall: true } } } });
  await h.page.click('#update-install');
  assert.deepEqual(await banner(h), { hidden: false, text: 'Installing 0.2.0\u2026', button: 'Install', disabled: true });
  const [first] = await h.calls('install_update');
  await h.fail(first.id, 'Download request failed with status: `404 Not Found`');
  assert.deepEqual(await banner(h), {
    hidden: false,
    text: 'Update failed: Download request failed with status: `404 Not Found`',
    button: 'Install',
    disabled: false,
  });
  await h.page.click('#update-install');
  assert.equal((await banner(h)).disabled, true);
  const [, second] = await h.calls('install_update');
  await h.answer(second.id, false);
  assert.equal((await banner(h)).hidden, true);
  await h.dispose();
});

test('Download: a press changes nothing on screen; a failure shows its text, which stays', async () => {
  const h = await openScreens({ answers: { check_update: { ok: { version: '0.2.0-beta', notes: '', canInstall: false } } } });
  const offered = await banner(h);
  await h.page.click('#update-install');
  const [first] = await h.calls('open_download');
  assert.deepEqual(first.args, { version: '0.2.0-beta' });
  assert.deepEqual(await banner(h), offered);
  await h.fail(first.id, 'refusing to open a download for "0.2.0-beta"');
  const failed = { ...offered, text: 'Could not open the download: refusing to open a download for "0.2.0-beta"' };
  assert.deepEqual(await banner(h), failed);
  await h.page.click('#update-install');
  const [, second] = await h.calls('open_download');
  await h.answer(second.id, null);
  assert.deepEqual(await banner(h), failed);
  await h.dispose();
});

test('outside the app window the page keeps its static texts and raises nothing', async () => {
  const h = await openScreens({ noHost: true });
  const state = await h.page.evaluate(() => ({
    banner: document.getElementById('update').hidden,
    src: document.querySelectorAll('.src').length,
    live: document.getElementById('live-body').textContent.trim(),
  }));
  assert.deepEqual(state, {
    banner: true,
    src: 0,
    live: "League isn't running. This screen fills itself when you lock a champion.",
  });
  await h.page.fill('#champ', 'Ahri');
  await h.page.press('#champ', 'Enter');
  assert.equal(await h.text('#results'), "Couldn't load that. not running inside the app window");
  assert.deepEqual(h.errors, []);
  await h.dispose();
});
