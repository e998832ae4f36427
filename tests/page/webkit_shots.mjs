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
import { WATCH, driveScript, pngSize, shotPath, startServer, staticHostScript } from './support.mjs';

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
});
after(async () => {
  await server?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

function shoot(out) {
  const args = ['--url', server.url, '--proxy', server.origin, '--init', path.join(dir, 'init.js'),
    '--drive', path.join(dir, 'drive.js'), '--out', out];
  const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
  return new Promise((resolve, reject) => {
    execFile(process.env.QF_WEBKIT_SHOT, args, { env, timeout: 60000 }, (error, stdout, stderr) => {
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
