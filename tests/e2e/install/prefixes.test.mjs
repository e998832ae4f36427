// The desktop entry for every path an install accepts, and a refusal before anything is
// installed for every path it does not: `cmake --install` of the build into temporary prefixes
// (and, for an absolute BINDIR, of the source configured again in a folder of its own, with a
// stand-in for the program). Each entry passes desktop-file-validate, and GLib, reading it as a
// desktop does (`gio launch`), starts the installed program by its absolute path.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

const CMAKE = process.env.QF_CMAKE ?? 'cmake';
const SOURCE = process.env.QF_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../../..');
const BUILD = process.env.QF_BUILD_DIR ?? path.join(SOURCE, 'build');
const PROGRAM = process.env.QF_PROGRAM ?? path.join(BUILD, 'src/quillforge');
const VALIDATE = process.env.QF_DESKTOP_FILE_VALIDATE ?? 'desktop-file-validate';
const GIO = process.env.QF_GIO ?? 'gio';
const GENERATOR = process.env.QF_CMAKE_GENERATOR ?? 'Ninja';
const CC = process.env.QF_CC ?? 'cc';
const CXX = process.env.QF_CXX ?? 'c++';
const ENTRY = 'share/applications/com.quillforge.desktop.desktop';
const REFUSED = 'which this install does not write into its desktop entry; nothing was installed';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let dir;
before(() => {
  // As the kernel names it: where a `..` after a link leads is named from the root up.
  dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'qf-prefixes-')));
});
after(() => {
  if (dir && !process.exitCode) fs.rmSync(dir, { recursive: true, force: true });
});

// `cmake --install` of `build` into `prefix`, run in `dir`. A prefix given as bytes (a Buffer)
// reaches cmake through the shell, as node passes arguments as UTF-8 text.
function install(prefix, build = BUILD) {
  const args = Buffer.isBuffer(prefix)
    ? ['sh', ['-c', 'exec "$0" --install "$1" --prefix "$(printf "$2")"', CMAKE, build, octal(prefix)]]
    : [CMAKE, ['--install', build, '--prefix', prefix]];
  const run = spawnSync(...args, { cwd: dir, encoding: 'utf8' });
  // cmake wraps its messages.
  return { status: run.status, err: run.stderr.replace(/\s+/g, ' ') };
}

function octal(bytes) {
  return [...bytes].map((b) => '\\' + b.toString(8).padStart(3, '0')).join('');
}

// Empties the test's folder, then makes `links` in it ({ link: target }), and their targets.
function emptyFolder(links = {}) {
  for (const made of fs.readdirSync(dir)) fs.rmSync(path.join(dir, made), { recursive: true });
  for (const [link, target] of Object.entries(links)) {
    fs.mkdirSync(path.resolve(dir, target), { recursive: true });
    fs.symlinkSync(target, path.join(dir, link));
  }
}

function execOf(entryFile) {
  const line = fs.readFileSync(entryFile, 'utf8').split('\n').find((l) => l.startsWith('Exec='));
  return line.slice('Exec='.length);
}

// The entry is valid, its Exec is `exec`, and GLib starts the program at `program` from it.
async function expectEntry(entryFile, program, exec) {
  const checked = spawnSync(VALIDATE, [entryFile], { encoding: 'utf8' });
  assert.equal(checked.status, 0, checked.stdout + checked.stderr);
  assert.equal(checked.stdout + checked.stderr, '', 'no errors, warnings or hints');
  assert.equal(execOf(entryFile), exec);
  assert.ok(fs.statSync(program).mode & 0o100, 'the program is installed at ' + program);
  // The program as a stand-in that writes down the path it was started by.
  const started = path.join(dir, 'started');
  fs.rmSync(started, { force: true });
  fs.writeFileSync(program, `#!/bin/sh\nprintf '%s' "$0" > '${started}'\n`);
  const launched = spawnSync(GIO, ['launch', entryFile], { encoding: 'utf8' });
  assert.equal(launched.status, 0, launched.stderr);
  for (const end = Date.now() + 10000; !fs.existsSync(started) && Date.now() < end; ) await sleep(50);
  assert.equal(fs.readFileSync(started, 'utf8'), program);
}

test('every path the install accepts gives an entry that starts the installed program', async (t) => {
  // prefix: under the test's folder; links: made there first ({ link: target }); at: the folder
  // the program is started from, if not the prefix (a `..` goes up from where a link leads, as
  // the kernel takes it); written: that folder as Exec writes it, if not as it is (inside Exec's
  // double quotes ", ` and $ get a backslash, which the key's own escaping doubles).
  const cases = [
    { name: 'relative prefix', prefix: 'rel/prefix' },
    { name: 'blanks', prefix: 'two  blanks/ lead' },
    { name: 'double quote', prefix: 'say "cheese"', written: 'say \\\\"cheese\\\\"' },
    { name: 'dollar sign', prefix: '$HOME', written: '\\\\$HOME' },
    { name: 'backtick', prefix: '`id`', written: '\\\\`id\\\\`' },
    { name: 'other reserved characters', prefix: "semi;colon & 'single' ~#*?()<>|=" },
    { name: 'text beyond ASCII', prefix: 'Kai\u2019Sa \u00e9t\u00e9 \u4e2d' },
    { name: '.. after a folder', prefix: 'up/down/../p', at: 'up/p' },
    { name: 'a link', prefix: 'link/p', links: { link: 'real/deep' } },
    { name: '.. after a link', prefix: 'link/../p', links: { link: 'real/deep' }, at: 'real/p' },
    { name: '.. after a link to an absolute path', prefix: 'link/./../p',
      links: { link: path.join(dir, 'real/deep') }, at: 'real/p' },
    { name: '.. after a folder the install makes, then after a link', prefix: 'new/../link/../p',
      links: { link: 'real/deep' }, at: 'real/p' },
  ];
  for (const { name, prefix, links = {}, at = prefix, written = at } of cases) {
    await t.test(name, async () => {
      emptyFolder(links);
      // Not path.join: that would undo the `..` as text.
      const absolute = `${dir}/${prefix}`;
      // A relative prefix is taken from the folder the install runs in.
      const run = install(name === 'relative prefix' ? prefix : absolute);
      assert.equal(run.status, 0, run.err);
      await expectEntry(`${absolute}/${ENTRY}`, `${dir}/${at}/bin/quillforge`,
        `"${dir}/${written}/bin/quillforge"`);
    });
  }
});

test('the entry names the program where an absolute BINDIR puts it', async () => {
  emptyFolder();
  // Configured only, with the BINDIR the build itself does not use; in place of building, a
  // stand-in goes where the build puts the program.
  const project = path.join(dir, 'build');
  const bindir = path.join(dir, 'programs of mine');
  const configured = spawnSync(CMAKE, ['-S', SOURCE, '-B', project, '-G', GENERATOR, '-Wno-dev',
    `-DCMAKE_C_COMPILER=${CC}`, `-DCMAKE_CXX_COMPILER=${CXX}`, '-DQF_TESTS=OFF', '-DQF_BENCH=OFF',
    `-DCMAKE_INSTALL_BINDIR=${bindir}`], { encoding: 'utf8' });
  assert.equal(configured.status, 0, configured.stdout + configured.stderr);
  const standIn = path.join(project, path.relative(BUILD, PROGRAM));
  fs.mkdirSync(path.dirname(standIn), { recursive: true });
  fs.writeFileSync(standIn, '#!/bin/sh\n', { mode: 0o755 });
  const run = install(path.join(dir, 'prefix'), project);
  assert.equal(run.status, 0, run.err);
  const program = path.join(bindir, 'quillforge');
  await expectEntry(path.join(dir, 'prefix', ENTRY), program, `"${program}"`);
  assert.ok(!fs.existsSync(path.join(dir, 'prefix/bin')), 'nothing in the prefix\'s bin/');
});

test('a path the entry does not carry is refused before anything is installed', async (t) => {
  const bytes = (...parts) => Buffer.concat(parts.map((p) => Buffer.from(p)));
  const percent = 'holds a %, which this install does not write into its desktop entry (desktops ' +
    'look for the program before they undo the entry\'s %%, and would not find it); nothing was installed';
  // [name, prefix (text, or bytes), what the refusal says after the quoted path, the links made
  // first, the folder the program would be in if not the prefix]
  const cases = [
    ['tab', 'a\tb', 'holds a control character, ' + REFUSED],
    ['carriage return', 'a\rb', 'holds a control character, ' + REFUSED],
    ['line feed', 'a\nb', 'holds a control character, ' + REFUSED],
    ['C1 control', 'a\u0085b', 'holds a control character, ' + REFUSED],
    ['byte that is not UTF-8', bytes('a', [0xff], 'b'),
      'is not UTF-8 text, the only text this install writes into its desktop entry; nothing was installed'],
    ['overlong UTF-8', bytes('a', [0xc0, 0xaf], 'b'),
      'is not UTF-8 text, the only text this install writes into its desktop entry; nothing was installed'],
    ['backslash', 'a\\b', 'holds a \\, which this install does not write into its desktop entry ' +
      '(CMake would install elsewhere, taking it for a /); nothing was installed'],
    ['percent sign', '100%', percent],
    ['percent sign where a .. after a link leads', 'link/../p', percent, { link: '100%/deep' }, '100%/p'],
  ];
  for (const [name, prefix, says, links, at = prefix] of cases) {
    await t.test(name, () => {
      emptyFolder(links);
      const absolute = Buffer.isBuffer(prefix)
        ? Buffer.concat([Buffer.from(dir + '/'), prefix])
        : `${dir}/${prefix}`;
      const run = install(absolute);
      assert.notEqual(run.status, 0);
      const shown = `${dir}/${at}`.replace(/\t/g, '\\t').replace(/\r/g, '\\r').replace(/\n/g, '\\n');
      const expected = Buffer.isBuffer(prefix) ? says : `"${shown}/bin/quillforge" ${says}`;
      assert.ok(run.err.includes(expected.replace(/\s+/g, ' ')), run.err);
      assert.ok(!fs.existsSync(absolute), 'nothing installed');
    });
  }
});
