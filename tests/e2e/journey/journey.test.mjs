// The whole program in its real window under Xvfb, used as a player would: the twin of the
// program (its own hook, dispatcher and GTK shell) against the fake League client, a fake live
// game and the build-file provider on a temporary tree, with Data Dragon out of reach (the last
// run has it on loopback, its art through the page tests' proxy). Input is real: xdotool moves
// the pointer and types through the X server. The page is read, and the window photographed,
// through the twin's remote control; a snapshot of every step lands in build/e2e-shots/.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, afterEach, before, test } from 'node:test';

import { startServer as startArtProxy } from '../../page/support.mjs';
import { catalogue } from '../../page/fixtures.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SOURCE_DIR = path.resolve(here, '../../..');
const FIXTURES = process.env.QF_FIXTURES ?? path.resolve(SOURCE_DIR, '../shared/fixtures');
const TWIN = path.resolve(process.env.QF_TWIN ?? path.join(SOURCE_DIR, 'build/tests/e2e/twin/quillforge-twin'));
const SHOTS = process.env.QF_E2E_SHOTS ?? path.join(SOURCE_DIR, 'build/e2e-shots');
const CLOSE_WINDOW = path.resolve(process.env.QF_CLOSE_WINDOW ?? path.join(SOURCE_DIR, 'build/tests/e2e/journey/close_window'));
const PASSWORD = 'e2e-password';

// ---- small helpers -------------------------------------------------------------------------

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `probe` until it gives a value; the last reading of the window goes into the failure.
async function until(probe, what, timeout = 15000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const value = await probe();
    if (value) return value;
    await sleep(100);
  }
  const seen = window ? await window.read().catch((e) => String(e)) : null;
  throw new Error('timed out waiting for ' + what + '; the window shows ' + JSON.stringify(seen));
}

// Reads the window until `wanted` holds of what it shows; that reading.
function shows(wanted, what) {
  return until(async () => {
    const r = await window.read();
    return wanted(r) ? r : null;
  }, what);
}

// A line of JSON, also when another writer of the same stream (a library, a child process) left
// text without a line end before it: read from the first '{' that starts a whole value.
function parseLine(line) {
  for (let i = line.indexOf('{'); i >= 0; i = line.indexOf('{', i + 1)) {
    try {
      return JSON.parse(line.slice(i));
    } catch {
      // not from here
    }
  }
  return undefined;
}

// Reads JSON lines from a child's stdout; `next(match)` gives the first unread line that matches.
class Lines {
  constructor(stream) {
    this.seen = [];
    this.waiters = [];
    createInterface({ input: stream }).on('line', (line) => {
      const value = parseLine(line);
      if (value === undefined) return;
      this.seen.push(value);
      for (const w of this.waiters.splice(0)) w();
    });
  }

  // Forgets the unread lines that match, so that `next` waits for a new one.
  drop(match) {
    this.seen = this.seen.filter((l) => !match(l));
  }

  async next(match, timeout = 15000) {
    const end = Date.now() + timeout;
    for (;;) {
      const i = this.seen.findIndex(match);
      if (i >= 0) return this.seen.splice(i, 1)[0];
      if (Date.now() > end) throw new Error('no matching line in time');
      await new Promise((r) => {
        this.waiters.push(r);
        setTimeout(r, 200);
      });
    }
  }
}

function certificates(dir) {
  const run = (...args) => execFileSync('openssl', args, { stdio: 'ignore' });
  const file = (name) => path.join(dir, name);
  fs.writeFileSync(file('ext.cnf'), 'basicConstraints=CA:FALSE\nsubjectAltName=DNS:rclient\n');
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  run('req', '-x509', ...ec, '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '2', '-subj', '/CN=quillforge e2e CA');
  run('req', ...ec, '-keyout', file('server.key'), '-out', file('server.csr'), '-subj', '/CN=rclient');
  run('x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-out', file('server.pem'), '-days', '2', '-extfile', file('ext.cnf'));
  return { ca: file('ca.pem'), cert: file('server.pem'), key: file('server.key') };
}

// The build files of the provider: `<root>/<key>/<role>.json`, made from the project's sample.
function writeBuild(root, key, name, id, role, core) {
  const sample = JSON.parse(fs.readFileSync(path.join(SOURCE_DIR, 'tests/data/build_files/complete.json'), 'utf8'));
  sample.champion = { key, name, id };
  sample.role = role;
  sample.items.core[0].items = core;
  fs.mkdirSync(path.join(root, key), { recursive: true });
  fs.writeFileSync(path.join(root, key, role + '.json'), JSON.stringify(sample, null, 2));
}

// ---- the peers -----------------------------------------------------------------------------

// tests/peers/lcu: the League client's API and event socket, scripted through its input.
async function startLeagueClient(certs) {
  const child = spawn('node', [
    path.join(SOURCE_DIR, 'tests/peers/lcu/fake_lcu.mjs'),
    '--password', PASSWORD, '--cert', certs.cert, '--key', certs.key,
    // The client names champions by id; its own summary gives the keys.
    '--champions', path.join(FIXTURES, 'lcu/champion-summary_zh_CN_2026-08.json'),
  ], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = new Lines(child.stdout);
  const { ready } = await lines.next((l) => 'ready' in l);
  return {
    port: ready,
    lines,
    async command(cmd) {
      child.stdin.write(JSON.stringify(cmd) + '\n');
      await lines.next((l) => l.done === cmd.cmd || 'error' in l);
    },
    stop: () => child.kill(),
  };
}

// The Live Client Data API: the game document while a game runs, 404 otherwise.
async function startLiveGame(certs) {
  const state = { game: null, requests: 0 };
  const server = https.createServer({ cert: fs.readFileSync(certs.cert), key: fs.readFileSync(certs.key) }, (req, res) => {
    state.requests++;
    if (req.url !== '/liveclientdata/allgamedata' || state.game === null) {
      res.writeHead(404, { 'Content-Type': 'application/json' });
      res.end('{"errorCode":"RESOURCE_NOT_FOUND"}');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(state.game);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { state, url: 'https://127.0.0.1:' + server.address().port, stop: () => server.close() };
}

// The update host: a manifest offering a newer version, signed by the right key, but over
// another file than the artefact it serves, so the download does not verify. With `slow` set,
// the artefact comes at 2 KiB a second and is too large to end while a test looks.
async function startUpdateHost(dir) {
  const file = (name) => path.join(dir, name);
  execFileSync('minisign', ['-G', '-W', '-p', file('update.pub'), '-s', file('update.sec')], { stdio: 'ignore' });
  fs.writeFileSync(file('other-file'), 'not the artefact\n');
  execFileSync('minisign', ['-S', '-s', file('update.sec'), '-m', file('other-file')], { stdio: 'ignore' });
  const signature = fs.readFileSync(file('other-file.minisig')).toString('base64');
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const origin = 'http://127.0.0.1:' + server.address().port;
    if (req.url === '/latest.json') {
      const artefact = { url: origin + '/quillforge_9.9.9_x86_64.AppImage', signature };
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ version: '9.9.9', notes: 'Everything, better.', pub_date: '2026-12-01T00:00:00Z',
        platforms: { 'linux-x86_64': artefact, 'windows-x86_64': artefact } }));
      return;
    }
    if (req.url === '/quillforge_9.9.9_x86_64.AppImage' && host.slow) {
      const size = 64 << 20;
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': size });
      const piece = Buffer.alloc(512, '#');
      const timer = setInterval(() => res.write(piece), 250);
      res.on('close', () => clearInterval(timer));
      return;
    }
    if (req.url === '/quillforge_9.9.9_x86_64.AppImage') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      res.end(Buffer.from('#!/bin/sh\necho not really\n'));
      return;
    }
    res.writeHead(404);
    res.end();
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const host = {
    requests, slow: false, origin: 'http://127.0.0.1:' + server.address().port, pubkey: file('update.pub'),
    stop: () => {
      server.closeAllConnections();
      server.close();
    },
  };
  return host;
}

// Data Dragon's documents for the catalogue: one version, its English champions and runes, and
// the Korean summoner spells (no English ones of a recent version are kept).
async function startDataDragon() {
  const version = '15.22.1';
  const documents = {
    '/api/versions.json': Buffer.from(JSON.stringify([version, '15.21.1'])),
    [`/cdn/${version}/data/en_US/champion.json`]: fs.readFileSync(path.join(FIXTURES, 'ddragon/15.22.1_en_US/champion.json')),
    [`/cdn/${version}/data/en_US/summoner.json`]: fs.readFileSync(path.join(FIXTURES, 'ddragon/16.4.1_ko_KR/summoner.json')),
    [`/cdn/${version}/data/en_US/runesReforged.json`]: fs.readFileSync(path.join(FIXTURES, 'ddragon/15.22.1_en_US/runesReforged.json')),
  };
  const server = http.createServer((req, res) => {
    const body = documents[req.url];
    res.writeHead(body ? 200 : 404, { 'Content-Type': 'application/json' });
    res.end(body ?? '');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: 'http://127.0.0.1:' + server.address().port, stop: () => server.close() };
}

// ---- the program and its window ------------------------------------------------------------

let shotCount = 0;

class Window {
  constructor(child, lines) {
    this.child = child;
    this.lines = lines;
    this.nextId = 1;
    this.offset = null;
    this.id = null;
  }

  async request(body) {
    const id = this.nextId++;
    this.child.stdin.write(JSON.stringify({ id, ...body }) + '\n');
    const reply = await this.lines.next((l) => l.id === id, 20000);
    if ('err' in reply) throw new Error('remote: ' + reply.err);
    return reply.ok;
  }

  // Runs the body of an async function in the page; its result.
  evaluate(body) {
    return this.request({ eval: body });
  }

  // Waits until every image in view has loaded or removed itself; how many are shown.
  async artSettled() {
    return until(() => this.evaluate(`
      const inView = (img) => {
        const r = img.getBoundingClientRect();
        return img.offsetParent !== null && r.bottom > 0 && r.top < innerHeight;
      };
      const shown = Array.from(document.images).filter(inView);
      return shown.every((img) => img.complete) ? { shown: shown.length } : null;`), 'the art in view');
  }

  // What a player sees that the tests check, read from the document.
  read() {
    return this.evaluate(`
      const text = (sel) => document.querySelector(sel)?.innerText.replace(/\\s+/g, ' ').trim() ?? null;
      return {
        screen: document.querySelector('.screen.on')?.id ?? null,
        results: text('#results'),
        name: text('#live-name'),
        sub: text('#live-sub'),
        pill: text('#live-pill'),
        body: text('#live-body'),
        blocks: Array.from(document.querySelectorAll('#live-body .block-t, #live-body .state'), (n) => n.classList.contains('state') ? 'standing' : n.textContent),
        searchBlocks: Array.from(document.querySelectorAll('#results .block-t'), (n) => n.textContent),
        banner: document.getElementById('update').hidden ? null : text('#update'),
        images: document.images.length,
        source: text('#s-search .foot .src'),
        champ: document.getElementById('champ').value,
        vs: document.getElementById('vs').value,
        matchList: !document.getElementById('suggest').hidden,
      };`);
  }

  async shot(name) {
    shotCount++;
    fs.mkdirSync(SHOTS, { recursive: true });
    const file = path.join(SHOTS, String(shotCount).padStart(2, '0') + '-' + name + '.png');
    await this.request({ snapshot: file });
    return file;
  }

  xdotool(...args) {
    return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
  }

  // Learns where page coordinates lie in the window from one real pointer move.
  async calibrate() {
    this.id = await until(() => {
      try {
        return this.xdotool('search', '--onlyvisible', '--name', '^quillforge$').split('\n')[0] || null;
      } catch {
        return null;
      }
    }, 'the window on the X server');
    await this.evaluate(`window.__e2ePointer = null;
      addEventListener('mousemove', (e) => { window.__e2ePointer = [e.clientX, e.clientY]; }, true);`);
    this.xdotool('mousemove', '--window', this.id, '200', '300');
    const seen = await until(() => this.evaluate('return window.__e2ePointer;'), 'the pointer in the page');
    this.offset = [200 - seen[0], 300 - seen[1]];
  }

  // A real click on the first element the selector finds: in the middle, or `down` (a fraction
  // of its height) from its top.
  async click(selector, down = 0.5) {
    const box = await until(
      () => this.evaluate(`const n = document.querySelector(${JSON.stringify(selector)});
        if (!n) return null; const r = n.getBoundingClientRect();
        return r.width > 0 ? [r.x + r.width / 2, r.y + r.height * ${down}] : null;`),
      selector + ' on screen',
    );
    const x = Math.round(box[0] + this.offset[0]);
    const y = Math.round(box[1] + this.offset[1]);
    this.xdotool('mousemove', '--window', this.id, String(x), String(y), 'click', '1');
  }

  // How many top-level windows the X server shows: the program's and, while one is open, the
  // web view's own popup (the suggestion list of the opponent box).
  shown() {
    const tops = this.xdotool('search', '--maxdepth', '1', '--onlyvisible', '.*').split('\n');
    return tops.filter((id) => id !== '').length;
  }

  // Real key presses into whatever has the focus.
  type(text) {
    this.xdotool('type', '--delay', '40', text);
  }

  key(name) {
    this.xdotool('key', name);
  }
}

let launches = 0;

// A command's output, or what it printed and why it failed.
function output(cmd, args) {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', timeout: 20000, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    return String(e.stdout ?? '') + String(e.message);
  }
}

// The process and everything it started: [pid, ppid, stat, elapsed, rss, command…] each.
function processTree(pid) {
  const rows = output('ps', ['-eo', 'pid=,ppid=,stat=,etime=,rss=,args=']).split('\n').map((r) => r.trim().split(/\s+/));
  const tree = new Set([String(pid)]);
  for (let grew = true; grew;) {
    grew = false;
    for (const r of rows) {
      if (tree.has(r[1]) && !tree.has(r[0])) {
        tree.add(r[0]);
        grew = true;
      }
    }
  }
  return rows.filter((r) => tree.has(r[0]));
}

// What a start that never showed its page leaves to go on: the program's stderr, its process
// tree and where its threads stand.
function startFailure(reason, child, stderrFile) {
  const parts = [reason, '--- stderr:', fs.readFileSync(stderrFile, 'utf8')];
  if (child.exitCode === null && child.signalCode === null) {
    parts.push('--- processes (pid ppid stat elapsed rss command):',
      ...processTree(child.pid).map((r) => r.join(' ').slice(0, 200)));
    parts.push('--- threads:', output('gdb', ['-p', String(child.pid), '-batch', '-ex', 'thread apply all bt 15']));
    child.kill('SIGKILL');
  }
  return new Error(parts.join('\n'));
}

async function startProgram(dir, env, args) {
  const stderrFile = path.join(dir, `stderr-${++launches}.txt`);
  const stderr = fs.openSync(stderrFile, 'w');
  const child = spawn(TWIN, args, {
    cwd: dir,
    env: { ...process.env, ...env, QUILLFORGE_E2E_REMOTE: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
    stdio: ['pipe', 'pipe', stderr],
  });
  fs.closeSync(stderr);
  child.stderrFile = stderrFile;
  const lines = new Lines(child.stdout);
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve(signal ?? 'status ' + code)));
  const loaded = lines.next((l) => l.loaded === true, 30000).then(() => null, () => 'no page load in 30 s');
  const failed = await Promise.race([loaded, ended.then((how) => 'the program ended (' + how + ') before its page loaded')]);
  if (failed) throw startFailure(failed, child, stderrFile);
  const window = new Window(child, lines);
  await window.calibrate();
  return window;
}

// ---- the run -------------------------------------------------------------------------------

// Zyra is the player of the real ranked capture; she plays support against Lux.
const ZYRA = 143;
const allies = [[24, 'top'], [91, 'jungle'], [38, 'middle'], [51, 'bottom'], [ZYRA, 'utility']];
const enemies = [58, 234, 104, 21, 99];

function session(playerChampion) {
  return {
    localPlayerCellId: 4,
    myTeam: allies.map(([id, position], cellId) => ({
      cellId,
      championId: cellId === 4 ? playerChampion : id,
      assignedPosition: position,
    })),
    theirTeam: enemies.map((id, i) => ({ cellId: 5 + i, championId: id, assignedPosition: '' })),
    timer: { phase: 'BAN_PICK' },
  };
}

let dir;
let certs;
let lcu;
let live;
let updates;
let window;

// Starts the program in its window, against the peers of this run; Data Dragon is out of reach
// unless `ddragon` (its documents) and `artProxy` (the proxy that answers its art) are given.
async function launchProgram({ ddragon = 'http://127.0.0.1:9', artProxy } = {}) {
  // Events sent before the program has subscribed to them would reach no one: the start is
  // done once the client has heard this program's subscription.
  const subscription = (l) => 'subscribed' in l;
  lcu.lines.drop(subscription);
  const started = await startProgram(dir, {
    ...(artProxy ? { QUILLFORGE_E2E_PROXY: artProxy } : {}),
    HOME: path.join(dir, 'home'),
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_CACHE_HOME: path.join(dir, 'cache'),
    XDG_DATA_HOME: path.join(dir, 'data'),
    ProgramData: path.join(dir, 'programdata'),
    WINEPREFIX: path.join(dir, 'wine'),
    QUILLFORGE_LOCKFILE: path.join(dir, 'League/lockfile'),
    QUILLFORGE_LOCAL_CA: certs.ca,
  }, [
    '--live-url', live.url,
    // Out of reach, the page shows text labels and has no roster.
    '--ddragon-url', ddragon,
    '--pause', 'lcu-retry=100', '--pause', 'lcu-reconnect=100',
    '--pause', 'live-no-game=150', '--pause', 'live-in-game=300', '--pause', 'live-dead=300',
    '--update-origin', updates.origin, '--update-pubkey', updates.pubkey,
    // An install would replace this file, never the twin itself.
    '--program-file', path.join(dir, 'program'),
  ]);
  await lcu.lines.next(subscription, 30000);
  return started;
}

// Ends the program and waits (a while) for its web and network processes to end as well, so the
// next start meets none of them.
async function stopProgram() {
  if (!window) return;
  const helpers = processTree(window.child.pid).slice(1).map((r) => Number(r[0]));
  const ended = new Promise((r) => window.child.once('exit', r));
  window.child.kill();
  await ended;
  window = null;
  // A zombie has ended; whether the container's init reaps it soon is not ours to wait for.
  const alive = (pid) => {
    try {
      return !/^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
    } catch {
      return false;
    }
  };
  for (const end = Date.now() + 10000; helpers.some(alive) && Date.now() < end;) await sleep(50);
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qf-journey-'));
  certs = certificates(dir);
  lcu = await startLeagueClient(certs);
  live = await startLiveGame(certs);
  updates = await startUpdateHost(dir);
  fs.writeFileSync(path.join(dir, 'program'), 'the program as installed\n', { mode: 0o755 });
  fs.mkdirSync(path.join(dir, 'League'));
  fs.writeFileSync(path.join(dir, 'League/lockfile'), `LeagueClient:4242:${lcu.port}:${PASSWORD}:https`);
  const builds = path.join(dir, 'builds');
  writeBuild(builds, 'Ahri', 'Ahri', 103, 'middle', [6655, 4645, 3089]);
  writeBuild(builds, 'Ahri', 'Ahri', 103, 'top', [3152, 4645]);
  writeBuild(builds, 'Zyra', 'Zyra', ZYRA, 'utility', [6653, 3165, 4645]);
  fs.mkdirSync(path.join(dir, 'config/com.quillforge.desktop'), { recursive: true });
  fs.writeFileSync(
    path.join(dir, 'config/com.quillforge.desktop/providers.json'),
    JSON.stringify({ provider: 'riot', riot: { dataRoot: builds } }),
  );
  fs.rmSync(SHOTS, { recursive: true, force: true });
});

// Whatever a test left in the fakes, the next one starts from a client out of champion select
// and no game: one failure stays one.
afterEach(async () => {
  live.state.game = null;
  await lcu.command({ cmd: 'session', data: null });
});

after(async () => {
  await stopProgram();
  lcu?.stop();
  live?.stop();
  updates?.stop();
  // Kept after a failure, for the program's stderr-<launch>.txt.
  if (dir && !process.exitCode) fs.rmSync(dir, { recursive: true, force: true });
});

test('a player looks up builds, plays a champion select and a game, in the real window', async (t) => {
  window = await launchProgram();
  await t.test('start: Search in front, the client connected behind it, an update offered, no art', async () => {
    const seen = await shows((r) => r.pill === 'Connected' && r.source !== null && r.banner !== null,
      'the connected client, the source label and the update offer');
    assert.equal(seen.banner, 'Version 9.9.9 is available. Install');
    assert.equal(seen.screen, 's-search');
    assert.equal(seen.source, 'quillforge');
    assert.equal(seen.images, 0);
    await window.shot('start');
  });

  await t.test('Search: type a champion, see the build; press a role, see that build', async () => {
    // The roster as the catalogue hands it over; without the catalogue's art nothing is fetched.
    await window.evaluate(`const search = await import('/search.js');
      search.setChampions(${JSON.stringify(catalogue().champions)});
      search.fillRoster();`);
    await window.click('#champ');
    window.type('Ahri');
    const mid = await shows((r) => r.searchBlocks.includes('Core build'), 'the Ahri build');
    assert.match(mid.results, /#6655/);
    assert.equal(mid.matchList, true);
    await window.shot('search-ahri-mid-list-open');
    // A press on the button's upper half, where a list over the strip would take it, reaches
    // the role, and picks.
    await window.click('.role[data-role="top"]', 0.25);
    const top = await shows((r) => /#3152/.test(r.results ?? ''), 'the top build');
    assert.doesNotMatch(top.results, /#6655/);
    assert.deepEqual([top.champ, top.matchList], ['Ahri', false]);
    await window.shot('search-ahri-top');
  });

  await t.test("Search: Enter takes the opponent list's highlighted name", async () => {
    const alone = window.shown();
    await window.click('#vs');
    window.type('ze');
    await until(() => window.shown() === alone + 1, "the opponent box's list");
    window.key('Down');
    window.key('Down');
    window.key('Return');
    const taken = await shows((r) => /no Zeri data/.test(r.results ?? ''), 'the build against Zeri');
    assert.equal(taken.vs, 'Zeri');
    await until(() => window.shown() === alone, 'the list closed');
    assert.match(taken.results, /#3152/);
    await window.shot('search-ahri-top-vs-zeri');
  });

  await t.test('champ select: entering brings Live forward; the lock shows the build and advice', async () => {
    await lcu.command({ cmd: 'event', uri: '/lol-champ-select/v1/session', eventType: 'Create', data: session(0) });
    const entered = await shows((r) => r.pill === 'In select', 'champ select');
    assert.equal(entered.screen, 's-live');
    assert.equal(entered.body, 'Lock a champion and the build appears here.');
    await window.shot('champ-select');

    await lcu.command({ cmd: 'event', uri: '/lol-champ-select/v1/session', eventType: 'Update', data: session(ZYRA) });
    const locked = await shows((r) => r.pill === 'Locked' && r.blocks.includes('Core build') && r.blocks.includes('Against this team'),
      'the locked build with advice');
    assert.equal(locked.name, 'Zyra');
    assert.equal(locked.sub, 'Support');
    assert.deepEqual(locked.blocks.slice(0, 1), ['Against this team']);
    await window.shot('locked');

    await lcu.command({ cmd: 'event', uri: '/lol-champ-select/v1/session', eventType: 'Delete', data: null });
    await shows((r) => r.sub === 'Support \u00b7 champ select ended', 'the end of champ select');
  });

  await t.test('the game: standing and state advice on top of the build; the end keeps the build', async () => {
    // Back on Search: the first reading of the game brings Live forward again.
    await window.click('.modes [data-go="search"]');
    await shows((r) => r.screen === 's-search', 'the Search screen');
    live.state.game = fs.readFileSync(path.join(FIXTURES, 'liveclient/allgamedata_11.21_ranked_00.json'));
    const playing = await shows((r) => r.pill === 'In game' && r.blocks.includes('Core build'), 'the game');
    assert.equal(playing.screen, 's-live');
    assert.equal(playing.name, 'Zyra');
    assert.equal(playing.sub, 'Support \u00b7 29:22 \u00b7 level 13');
    assert.equal(playing.blocks[0], 'standing');
    assert.ok(playing.blocks.indexOf('Against this team') < playing.blocks.indexOf('Core build'));
    await window.shot('in-game');

    live.state.game = null;
    const over = await shows((r) => r.pill === 'Game over', 'the end of the game');
    assert.equal(over.sub, 'Support \u00b7 game ended');
    assert.ok(!over.blocks.includes('standing'));
    assert.ok(over.blocks.includes('Core build'));
    await window.shot('game-over');
  });

  await t.test('the update: Install tries, fails on the signature and can be pressed again', async () => {
    await window.click('#update-install');
    const failed = await shows((r) => r.banner?.startsWith('Update failed: '), 'the failed install');
    assert.equal(await window.evaluate("return document.getElementById('update-install').disabled;"), false);
    assert.ok(updates.requests.includes('/quillforge_9.9.9_x86_64.AppImage'), updates.requests.join());
    assert.equal(fs.readFileSync(path.join(dir, 'program'), 'utf8'), 'the program as installed\n');
    await window.shot('update-failed');
    assert.match(failed.banner, /signature/i);
  });
});

const lockedWithBuild = (r) => r.pill === 'Locked' && r.blocks.includes('Core build');

// Starts the program while the client is in champion select, the champion locked: its first
// statuses and the lock's build come before the page has loaded. What the window then shows.
async function launchInChampSelect() {
  await stopProgram();
  await lcu.command({ cmd: 'session', data: session(ZYRA) });
  window = await launchProgram();
  return shows(lockedWithBuild, 'the lock and its build');
}

test('a program started during champion select shows the lock and its build', async () => {
  const shown = await launchInChampSelect();
  assert.equal(shown.screen, 's-live');
  assert.equal(shown.name, 'Zyra');
  await window.shot('started-in-champ-select');
});

test('a crashed web process: the page comes back with what it showed, and hears what came meanwhile', async () => {
  // The sandbox's launchers carry the web process's name in their arguments; the process itself
  // is the one whose program it is.
  const webProcess = () => processTree(window.child.pid).find((r) => r[5].endsWith('/WebKitWebProcess'));
  const logged = /^quillforge: the page's web process crashed; loading the page again$/gm;
  const noticed = () => (fs.readFileSync(window.child.stderrFile, 'utf8').match(logged) ?? []).length;
  // Kills the page's web process; its id once the shell has noticed.
  async function crash() {
    const crashed = webProcess();
    assert.ok(crashed, 'the page runs in a web process of the program');
    await window.evaluate('window.__e2eBeforeCrash = true;');
    const before = noticed();
    process.kill(Number(crashed[0]), 'SIGKILL');
    await until(() => noticed() > before, 'the crash noticed');
    return crashed[0];
  }
  // The page loaded again, once it shows what `wanted` holds of, with the source label it asks
  // for at start.
  const reloaded = (wanted, what) => until(async () => {
    const r = await window.evaluate('return window.__e2eBeforeCrash ? null : true;')
      .then((fresh) => (fresh ? window.read() : null)).catch(() => null);
    return r && r.source !== null && wanted(r) ? r : null;
  }, 'the page loaded again, ' + what);

  // The lock and its build, as the test before leaves them (started anew if it did not): no
  // loop sends them again, the shell does.
  const left = window ? await window.read().catch(() => null) : null;
  if (!left || !lockedWithBuild(left)) await launchInChampSelect();
  const first = await crash();
  const again = await reloaded(lockedWithBuild, 'with the lock and its build');
  assert.equal(again.screen, 's-live');
  assert.equal(again.name, 'Zyra');
  assert.equal(again.sub, 'Support');
  assert.deepEqual(again.blocks.slice(0, 1), ['Against this team']);
  assert.equal(again.source, 'quillforge');
  assert.notEqual(webProcess()?.[0], first);
  await window.shot('after-a-web-process-crash');

  // A new champion select while the page loads again: held for the page, like events at start,
  // and told after what the page showed.
  const second = await crash();
  await lcu.command({ cmd: 'event', uri: '/lol-champ-select/v1/session', eventType: 'Delete', data: null });
  await lcu.command({ cmd: 'event', uri: '/lol-champ-select/v1/session', eventType: 'Create', data: session(0) });
  const back = await reloaded((r) => r.pill === 'In select', 'in champion select');
  assert.equal(back.screen, 's-live');
  assert.equal(back.body, 'Lock a champion and the build appears here.');
  assert.notEqual(webProcess()?.[0], second);
  await window.shot('after-a-second-crash');
  await lcu.command({ cmd: 'event', uri: '/lol-champ-select/v1/session', eventType: 'Delete', data: null });
});

test('art: each image is asked for once per run, over keystrokes, a lock, game readings and keystrokes again', async (t) => {
  await stopProgram();
  const ddragon = await startDataDragon();
  const art = await startArtProxy();
  t.after(async () => {
    ddragon.stop();
    await art.close();
  });
  window = await launchProgram({ ddragon: ddragon.url, artProxy: art.origin });
  await shows((r) => r.pill === 'Connected' && r.source !== null && r.banner !== null, 'the connected client and the update offer');
  // The roster comes with the catalogue that start-up asks for.
  await until(() => window.evaluate("return document.getElementById('roster').options.length > 0;"), 'the roster');

  // The champion box's match list draws a portrait for every match, at every keystroke.
  async function typeInChampionBox(presses) {
    for (const [press, typed] of presses) {
      if (press.length === 1) window.type(press);
      else window.key(press);
      await until(() => window.evaluate(`return document.getElementById('champ').value === ${JSON.stringify(typed)}
        && !document.getElementById('suggest').hidden;`), `the matches of "${typed}"`);
      await window.artSettled();
    }
  }
  await window.click('#champ');
  await typeInChampionBox([['a', 'a'], ['h', 'ah']]);
  const typedFirst = art.art.requests.length;
  assert.ok(typedFirst >= 2, `${typedFirst} portraits asked for`);
  await window.shot('art-search-before-the-game');

  // The lock: the Live screen comes forward with the build and its art.
  await lcu.command({ cmd: 'event', uri: '/lol-champ-select/v1/session', eventType: 'Create', data: session(0) });
  await shows((r) => r.pill === 'In select', 'champ select');
  await lcu.command({ cmd: 'event', uri: '/lol-champ-select/v1/session', eventType: 'Update', data: session(ZYRA) });
  await shows((r) => r.pill === 'Locked' && r.blocks.includes('Core build') && r.images > 0, 'the locked build with art');
  const first = await window.artSettled();
  assert.ok(first.shown >= 10, `${first.shown} images shown`);
  await lcu.command({ cmd: 'event', uri: '/lol-champ-select/v1/session', eventType: 'Delete', data: null });

  // Six readings of the game, each with the player's first item gone, so that every one changes
  // the gold figure and the Live body is drawn anew.
  const ranked = JSON.parse(fs.readFileSync(path.join(FIXTURES, 'liveclient/allgamedata_11.21_ranked_00.json'), 'utf8'));
  const player = ranked.allPlayers.find((p) => p.summonerName === ranked.activePlayer.summonerName);
  const items = player.items.slice();
  let figure = null;
  for (let reading = 0; reading < 6; reading++) {
    player.items = items.slice(reading);
    await window.evaluate("document.getElementById('live-body').firstElementChild?.setAttribute('data-e2e-old', '');");
    live.state.game = JSON.stringify(ranked);
    const seen = await until(() => window.evaluate(`
      const n = document.querySelector('#live-body .state-n');
      return n && !document.querySelector('#live-body [data-e2e-old]') ? n.textContent : null;`), 'reading ' + reading);
    assert.notEqual(seen, figure);
    figure = seen;
    await window.artSettled();
  }
  const readings = art.art.requests.length;
  await window.shot('art-in-game');

  // Back on Search after the game's readings: the box emptied, then typed into again.
  await window.click('.modes [data-go="search"]');
  await shows((r) => r.screen === 's-search', 'the Search screen');
  await window.click('#champ');
  window.key('ctrl+a');
  window.key('BackSpace');
  await until(() => window.evaluate("return document.getElementById('champ').value === '';"), 'the champion box emptied');
  await typeInChampionBox([['a', 'a'], ['h', 'ah'], ['r', 'ahr'], ['i', 'ahri'], ['BackSpace', 'ahr'], ['BackSpace', 'ah']]);
  await window.shot('art-search-after-the-game');

  const asked = new Map();
  for (const p of art.art.requests) asked.set(p, (asked.get(p) ?? 0) + 1);
  const portraits = (from, to) => art.art.requests.slice(from, to).filter((p) => p.includes('/img/champion/')).length;
  t.diagnostic(`image requests: ${typedFirst} while typing first (${portraits(0, typedFirst)} portraits), ` +
    `${readings - typedFirst} over the lock, the build and six readings, ${art.art.requests.length - readings} ` +
    `while typing again (${portraits(readings)} portraits); ${asked.size} distinct images`);
  assert.deepEqual([...asked].filter(([, n]) => n > 1), []);
});

test('closing the window during an update download ends the program and leaves no staged file', async (t) => {
  await stopProgram();
  updates.slow = true;
  t.after(() => {
    updates.slow = false;
  });
  window = await launchProgram();
  await shows((r) => r.banner !== null, 'the update offer');
  const staged = () => fs.readdirSync(dir).filter((n) => /^\.program\.update-[A-Za-z0-9]{6}$/.test(n));
  await window.click('#update-install');
  await until(() => staged().length === 1 && fs.statSync(path.join(dir, staged()[0])).size > 0, 'the download under way');
  await window.shot('update-downloading');

  // As a window manager's close button does.
  const { child } = window;
  const ended = new Promise((r) => child.once('exit', () => r(Date.now())));
  const asked = Date.now();
  execFileSync(CLOSE_WINDOW, [window.id]);
  const at = await Promise.race([ended, sleep(10000).then(() => null)]);
  if (at === null) child.kill('SIGKILL');
  window = null;
  assert.ok(at !== null, 'the program ended within 10 s of the close');
  t.diagnostic(`the program ended ${at - asked} ms after the close`);
  assert.ok(at - asked < 2000, `${at - asked} ms`);
  assert.deepEqual(staged(), []);
  assert.equal(fs.readFileSync(path.join(dir, 'program'), 'utf8'), 'the program as installed\n');
});
