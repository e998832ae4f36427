// The full build in the real engine: a plain WebKitGTK web view (page_webkit_shot) on the same
// loopback server with the fake bridge, once with Data Dragon art and once with every image
// refused. The PNGs go to the page-shots folder beside the Chromium ones.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { catalogue, fullBuild } from './fixtures.mjs';
import { ANIMATIONS_ENDED, WATCH, assertFoldRoom, driveScript, inkRuns, pngSize, shotPath, startServer, staticHostScript } from './support.mjs';

const CATALOGUE = catalogue();
let server;
let dir;
before(async () => {
  server = await startServer();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qf-webkit-'));
  fs.writeFileSync(path.join(dir, 'init.js'), WATCH + staticHostScript({
    client_status: { ok: null },
    data_dragon: { ok: CATALOGUE },
    source_label: { ok: 'OP.GG' },
    check_update: { ok: null },
  }));
  fs.writeFileSync(path.join(dir, 'drive.js'), driveScript(fullBuild(), CATALOGUE));
  for (const open of [true, false]) fs.writeFileSync(path.join(dir, `fold-${open}.js`), foldScript(open));
});
after(async () => {
  await server?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// The lockfile notice with its fold open or closed, once the turn has ended: the summary's text
// and box.
function foldScript(open) {
  return `
    window.__QUILLFORGE_DISPATCH__('lcu:status', { event: 'lockfileUnreadable', path: 'C:/Riot/lockfile', detail: 'Access denied' });
    // Held by the bridge until the page's modules have run, which may be after the load.
    const until = Date.now() + 60000;
    let summary;
    while (!(summary = document.querySelector('#live-body details.where summary')) && Date.now() < until) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    summary.parentElement.open = ${open};
    getComputedStyle(summary, '::before').transform;  // starts the turn
    await ${ANIMATIONS_ENDED};
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const r = summary.getBoundingClientRect();
    return JSON.stringify({ text: summary.textContent, box: { top: r.top, bottom: r.bottom, left: r.left, right: r.right } });
  `;
}

function shoot(out, drive = 'drive.js') {
  const args = ['--url', server.url, '--proxy', server.origin, '--init', path.join(dir, 'init.js'),
    '--drive', path.join(dir, drive), '--out', out];
  const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
  return new Promise((resolve, reject) => {
    execFile(process.env.QF_WEBKIT_SHOT, args, { env, timeout: 150000 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`page_webkit_shot failed: ${error.message}\n${stderr}`));
      else resolve(JSON.parse(stdout.trim().split('\n').pop()));
    });
  });
}

for (const [name, mode] of [['webkit-build-art.png', 'serve'], ['webkit-build-no-art.png', 'refuse']]) {
  it(`draws the full build at 420 × 700 with art ${mode === 'serve' ? 'served' : 'refused'}`, async () => {
    server.art.mode = mode;
    server.art.requests.length = 0;
    const out = shotPath(name);
    fs.rmSync(out, { force: true });
    const report = await shoot(out);
    assert.deepEqual(report.violations, []);
    assert.deepEqual([report.width, report.height], [420, 700]);
    assert.deepEqual(pngSize(out), { width: 420, height: 700 });
    assert.ok(server.art.requests.length > 0, 'the art was asked for through the proxy');
    if (mode === 'serve') assert.ok(report.images > 10, `${report.images} images in view`);
    else assert.equal(report.images, 0);
  });
}

it('turns the fold\'s sign alone, with the same room before the summary text closed and open', async (t) => {
  const runs = {};
  for (const open of [false, true]) {
    const out = shotPath(`webkit-fold-${open ? 'open' : 'closed'}.png`);
    fs.rmSync(out, { force: true });
    const report = await shoot(out, `fold-${open}.js`);
    assert.equal(report.text, 'What went wrong');
    runs[open] = inkRuns(out, report.box);
  }
  const room = assertFoldRoom(runs[false], runs[true]);
  t.diagnostic(`room after the sign: ${room.closed} px closed, ${room.open} px open`);
});
