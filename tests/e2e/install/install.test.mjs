// The program as an install lays it down: `cmake --install` into a temporary prefix gives the
// program, its desktop entry and the bundle icons, and nothing else; the entry passes
// desktop-file-validate and names the installed program and icon; the program, started as the
// entry says, shows its window under the entry's name and loads its page. It runs without any
// network but loopback's (its own network namespace), so the Data Dragon request it makes at
// start goes nowhere.

import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

const CMAKE = process.env.QF_CMAKE ?? 'cmake';
const BUILD = process.env.QF_BUILD_DIR ?? path.resolve(import.meta.dirname, '../../../build');
const VALIDATE = process.env.QF_DESKTOP_FILE_VALIDATE ?? 'desktop-file-validate';
const APP_ID = 'com.quillforge.desktop';
const ENTRY = `share/applications/${APP_ID}.desktop`;
const ICONS = { '32x32': 32, '128x128': 128, '256x256': 256 };

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(probe, what, timeout = 30000) {
  for (const end = Date.now() + timeout; Date.now() < end; await sleep(100)) {
    const value = probe();
    if (value) return value;
  }
  throw new Error('timed out waiting for ' + what);
}

function filesUnder(root, dir = '') {
  return fs.readdirSync(path.join(root, dir), { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? filesUnder(root, path.join(dir, e.name)) : [path.join(dir, e.name)]);
}

// The keys of a desktop entry's main group.
function entryKeys(text) {
  const lines = text.split('\n').filter((l) => l !== '' && !l.startsWith('#'));
  assert.equal(lines[0], '[Desktop Entry]');
  return Object.fromEntries(lines.slice(1).map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
}

// Its own network namespace has loopback alone (and that one down).
function isolated() {
  for (const args of [['-n'], ['-rn']]) {
    if (spawnSync('unshare', [...args, 'true']).status === 0) return args;
  }
  return null;
}

let dir;
let prefix;
before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qf-install-'));
  // A blank in the prefix: the entry quotes the program's path.
  prefix = path.join(dir, 'the prefix');
  execFileSync(CMAKE, ['--install', BUILD, '--prefix', prefix], { stdio: 'pipe' });
});
after(() => {
  if (dir && !process.exitCode) fs.rmSync(dir, { recursive: true, force: true });
});

test('the install holds the program, its desktop entry and its icons, and nothing else', () => {
  const icons = Object.keys(ICONS).map((size) => `share/icons/hicolor/${size}/apps/${APP_ID}.png`);
  assert.deepEqual(filesUnder(prefix).sort(), ['bin/quillforge', ENTRY, ...icons].sort());
  assert.ok(fs.statSync(path.join(prefix, 'bin/quillforge')).mode & 0o100, 'the program is executable');
  for (const [size, pixels] of Object.entries(ICONS)) {
    const head = fs.readFileSync(path.join(prefix, `share/icons/hicolor/${size}/apps/${APP_ID}.png`)).subarray(16, 24);
    assert.deepEqual([head.readUInt32BE(0), head.readUInt32BE(4)], [pixels, pixels], size);
  }
});

test('the desktop entry validates and names the installed program and its icon', () => {
  const file = path.join(prefix, ENTRY);
  const checked = spawnSync(VALIDATE, [file], { encoding: 'utf8' });
  assert.equal(checked.status, 0, checked.stdout + checked.stderr);
  assert.equal(checked.stdout + checked.stderr, '', 'no errors, warnings or hints');
  assert.deepEqual(entryKeys(fs.readFileSync(file, 'utf8')), {
    Type: 'Application',
    Name: 'quillforge',
    Comment: 'Champion select build lookup for League of Legends',
    Exec: `"${path.join(prefix, 'bin/quillforge')}"`,
    Icon: APP_ID,
    Terminal: 'false',
    Categories: 'Game;',
    StartupWMClass: APP_ID,
  });
});

test('the installed program, started as its entry says, shows its window and loads its page', async (t) => {
  const unshare = isolated();
  if (!unshare) {
    t.skip('no network namespace here: the program would reach out to Data Dragon');
    return;
  }
  const exec = entryKeys(fs.readFileSync(path.join(prefix, ENTRY), 'utf8')).Exec.slice(1, -1);
  const home = path.join(dir, 'home');
  fs.mkdirSync(home);
  const stamp = path.join(dir, 'load-stamp');
  const stderr = path.join(dir, 'stderr.txt');
  const err = fs.openSync(stderr, 'w');
  // Started from an unrelated folder: what it needs comes from beside the program, or is built in.
  const child = spawn('unshare', [...unshare, exec], {
    cwd: home,
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_DATA_DIRS: path.join(prefix, 'share') + ':/usr/share',
      WINEPREFIX: path.join(home, '.wine'),
      QUILLFORGE_LOAD_STAMP: stamp,
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    },
    stdio: ['ignore', 'ignore', err],
  });
  fs.closeSync(err);
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve(signal ?? code)));
  try {
    await until(() => fs.existsSync(stamp) || child.exitCode !== null, 'the page load');
    assert.equal(child.exitCode, null, 'the program runs: ' + fs.readFileSync(stderr, 'utf8'));
    const id = await until(() => {
      const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^quillforge$'], { encoding: 'utf8' });
      return found.stdout.trim().split('\n')[0];
    }, 'the window');
    // On X11 a desktop matches the window to the entry by its class (StartupWMClass).
    const wmClass = execFileSync('xprop', ['-id', id, 'WM_CLASS'], { encoding: 'utf8' }).trim();
    assert.equal(wmClass, `WM_CLASS(STRING) = "${APP_ID}", "${APP_ID}"`);
    const logged = fs.readFileSync(stderr, 'utf8').split('\n').filter((l) => l.startsWith('quillforge: '));
    assert.deepEqual(logged, []);
  } finally {
    child.kill();
    assert.equal(await ended, 'SIGTERM');
  }
});
