// Shared machinery of the page tests: a loopback server that serves dist/ with the program's
// content security policy, a fake bridge made from the shell's own bridge script, Data Dragon art
// made here and served on loopback, and the Chromium launch.
//
// Nothing leaves loopback: Chromium's requests to the Data Dragon origin are answered by the
// route below and every other outside request is aborted; the WebKit run reaches the same origin
// through this server acting as its proxy.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import tls from 'node:tls';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SOURCE_DIR = path.resolve(here, '../..');
export const DIST = path.join(SOURCE_DIR, 'dist');
export const FIXTURES = process.env.QF_FIXTURES ?? path.resolve(SOURCE_DIR, '../shared/fixtures');
export const SHOTS = process.env.QF_PAGE_SHOTS ?? path.join(SOURCE_DIR, 'build/page-shots');
export const DDRAGON = 'https://ddragon.leagueoflegends.com';

// ---- the program's policy ------------------------------------------------------------------

let policy;
// The policy text exactly as the program sends it, printed by the page_policy tool.
export function contentSecurityPolicy() {
  if (policy === undefined) {
    const tool = process.env.QF_PAGE_POLICY ?? path.join(SOURCE_DIR, 'build/tests/page/page_policy');
    policy = execFileSync(tool, { encoding: 'utf8' }).trim();
  }
  return policy;
}

// ---- art -----------------------------------------------------------------------------------

// A small RGBA PNG: `paint(x, y)` gives [r, g, b, a].
export function makePng(width, height, paint) {
  const png = new PNG({ width, height });
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) png.data.set(paint(x, y), (y * width + x) * 4);
  }
  return PNG.sync.write(png);
}

const solid = (rgb) => makePng(48, 48, (x, y) => {
  const edge = x < 3 || y < 3 || x > 44 || y > 44;
  return edge ? [255, 255, 255, 255] : [...rgb, 255];
});
// Rune art is a light symbol on a transparent ground.
const symbol = makePng(48, 48, (x, y) => {
  const d = Math.hypot(x - 23.5, y - 23.5);
  return d < 16 && d > 9 ? [230, 200, 120, 255] : [0, 0, 0, 0];
});
const ART = {
  item: solid([160, 96, 40]),
  champion: solid([60, 90, 170]),
  spell: solid([120, 60, 160]),
  perk: symbol,
};

// The kind of a Data Dragon image path, or null for a path that is not one.
export function artKind(pathname) {
  if (/^\/cdn\/[^/]+\/img\/item\/[^/]+\.png$/.test(pathname)) return 'item';
  if (/^\/cdn\/[^/]+\/img\/champion\/[^/]+\.png$/.test(pathname)) return 'champion';
  if (/^\/cdn\/[^/]+\/img\/spell\/[^/]+$/.test(pathname)) return 'spell';
  if (/^\/cdn\/img\/perk-images\/.+$/.test(pathname)) return 'perk';
  return null;
}

// What Data Dragon answers in a test: `mode` "serve" or "refuse"; paths in `missing` are 404.
export class ArtDesk {
  constructor() {
    this.mode = 'serve';
    this.missing = new Set();
    this.requests = [];
  }

  // { status, body } for a path, or null to refuse the request outright.
  answer(pathname) {
    this.requests.push(pathname);
    if (this.mode === 'refuse') return null;
    const kind = artKind(pathname);
    if (kind === null || this.missing.has(pathname)) return { status: 404, body: Buffer.from('not found') };
    return { status: 200, body: ART[kind] };
  }
}

// ---- the loopback server -------------------------------------------------------------------

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

function makeCertificate(dir) {
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-subj', '/CN=ddragon.leagueoflegends.com', '-days', '2', '-keyout', key, '-out', cert,
  ], { stdio: 'ignore' });
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
}

// Serves the flat files of dist/ as the program does (with its policy header) and, as an HTTP
// proxy, answers the Data Dragon origin from `art`.
export async function startServer() {
  const art = new ArtDesk();
  const csp = contentSecurityPolicy();
  const serveArt = (req, res) => {
    const answer = art.answer(new URL(req.url, DDRAGON).pathname);
    if (answer === null) {
      res.socket.destroy();
      return;
    }
    res.writeHead(answer.status, { 'Content-Type': 'image/png' });
    res.end(answer.body);
  };
  const artServer = http.createServer(serveArt);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.origin === DDRAGON) return serveArt(req, res);
    const name = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
    const file = path.join(DIST, name);
    if (name.includes('/') || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain', 'Content-Security-Policy': csp });
      res.end('not found');
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(name)] ?? 'application/octet-stream',
      'Content-Security-Policy': csp,
      'Cache-Control': 'no-store',
    });
    res.end(fs.readFileSync(file));
  });
  let secure;
  server.on('connect', (req, socket) => {
    if (req.url !== 'ddragon.leagueoflegends.com:443') {
      socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
      return;
    }
    if (!secure) {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qf-page-tls-'));
      secure = tls.createSecureContext(makeCertificate(dir));
      fs.rmSync(dir, { recursive: true, force: true });
    }
    socket.write('HTTP/1.1 200 Connection Established\r\n\r\n', () => {
      const inner = new tls.TLSSocket(socket, { isServer: true, secureContext: secure });
      inner.on('error', () => inner.destroy());
      artServer.emit('connection', inner);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = 'http://127.0.0.1:' + server.address().port;
  return {
    art,
    csp,
    origin,
    url: origin + '/index.html',
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

// ---- the fake bridge -----------------------------------------------------------------------

// The shell's bridge script with its message channel replaced by `channelExpression`, so the
// page meets the real `__HOST__` (argument checks, rejections with plain texts, handlers called
// with {event, payload}) and the real dispatch entry.
export function bridgeScript(channelExpression) {
  const cpp = fs.readFileSync(path.join(SOURCE_DIR, 'src/shell/gtk/bridge_script.cpp'), 'utf8');
  const body = cpp.match(/bridge_script = R"JS\(([\s\S]*?)\)JS";/);
  if (!body) throw new Error('bridge script not found in bridge_script.cpp');
  const channel = /const channel = [^;]*;/;
  if (!channel.test(body[1])) throw new Error('bridge script has no channel lookup to replace');
  return body[1].replace(channel, 'const channel = ' + channelExpression + ';');
}

// A bridge whose commands are answered from a fixed table { command: {ok: value} | {err: text} }
// inside the page; for the WebKit run, which has no test driver beside it.
export function staticHostScript(answers) {
  return (
    'Object.defineProperty(window, "__qfChannel", { value: { postMessage(text) {\n' +
    '  const answers = ' + JSON.stringify(answers) + ';\n' +
    '  const { cmd } = JSON.parse(text);\n' +
    '  const a = Object.hasOwn(answers, cmd) ? answers[cmd] : { err: "command \\"" + cmd + "\\" not found" };\n' +
    '  return Promise.resolve(JSON.stringify(a));\n' +
    '} } });\n' +
    bridgeScript('window.__qfChannel')
  );
}

// Records CSP violations before any page script runs.
export const WATCH = `
  window.__qfViolations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__qfViolations.push(e.violatedDirective + ' ' + e.blockedURI);
  });
`;

// The commands of a page: handlers by name, each given the arguments and returning the value
// (or a promise of it); a thrown Error or text becomes the rejection text. `calls` lists every
// command sent, in order.
export class FakeHost {
  constructor(commands = {}) {
    this.commands = { ...commands };
    this.calls = [];
  }

  async answer(text) {
    const { cmd, args } = JSON.parse(text);
    this.calls.push({ cmd, args });
    const handler = this.commands[cmd];
    if (!handler) return JSON.stringify({ err: 'command "' + cmd + '" not found' });
    try {
      const value = await handler(args);
      return JSON.stringify({ ok: value === undefined ? null : value });
    } catch (e) {
      return JSON.stringify({ err: typeof e === 'string' ? e : e.message });
    }
  }
}

// Sends a native event the way the shell does: through the bridge's dispatch entry, with the
// payload parsed from JSON text.
export function emit(page, event, payload) {
  return page.evaluate(
    ([name, text]) => window.__QUILLFORGE_DISPATCH__(name, JSON.parse(text)),
    [event, JSON.stringify(payload)],
  );
}

// ---- Chromium ------------------------------------------------------------------------------

export function launch() {
  return chromium.launch({
    executablePath: process.env.QF_CHROMIUM ?? '/usr/bin/chromium-headless-shell',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}

// One browser and one loopback server for the tests of a file, started before them and closed
// after: session.open(options) is openPage on them, session.server the server (its art desk).
export function pageSession() {
  const session = {
    browser: null,
    server: null,
    open: (options) => openPage(session.browser, session.server, options),
  };
  before(async () => {
    [session.browser, session.server] = await Promise.all([launch(), startServer()]);
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  return session;
}

// Lets a context reach the server only: Data Dragon is answered by the server's art desk and
// every other request is aborted.
export function keepOnLoopback(context, server) {
  return context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.origin === server.origin) return route.continue();
    if (url.origin === DDRAGON) {
      const answer = server.art.answer(url.pathname);
      if (answer === null) return route.abort('blockedbyclient');
      return route.fulfill({ status: answer.status, contentType: 'image/png', body: answer.body });
    }
    return route.abort('blockedbyclient');
  });
}

// Opens the page in a fresh context at 420 × 700. Options: `host` (a FakeHost, or false for a
// page outside the app window), `reducedMotion`, `before` (a script run before the page's own),
// `clock` (true: a paused fake clock, so timers run only when the test moves it, e.g.
// page.clock.runFor(350)).
// Returns { page, context, host, errors } where errors collects uncaught page errors.
export async function openPage(browser, server, options = {}) {
  const host = options.host === false ? null : options.host ?? new FakeHost();
  const context = await browser.newContext({
    viewport: { width: 420, height: 700 },
    reducedMotion: options.reducedMotion ?? 'no-preference',
  });
  // Playwright's own waits give up after 30 s; a machine that runs the page tests starved of
  // CPU can take longer than that for a state that does come, and a fault still fails them.
  context.setDefaultTimeout(120000);
  await keepOnLoopback(context, server);
  await context.addInitScript(WATCH);
  if (host) {
    await context.exposeFunction('__qfPost', (text) => host.answer(text));
    await context.addInitScript(
      'Object.defineProperty(window, "__qfChannel", { value: { postMessage: (t) => window.__qfPost(t) } });\n' +
        bridgeScript('window.__qfChannel'),
    );
  }
  if (options.before) await context.addInitScript(options.before);
  const page = await context.newPage();
  if (options.clock) {
    // Installed and paused before the page runs, so no timer fires unless the test says so.
    const start = new Date('2026-01-01T12:00:00Z');
    await page.clock.install({ time: start });
    await page.clock.pauseAt(new Date(start.getTime() + 1000));
  }
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(server.url);
  return { page, context, host, errors };
}

// The CSP violations the page has reported so far.
export function violations(page) {
  return page.evaluate(() => window.__qfViolations.slice());
}

// Waits until every image inside the viewport has loaded or removed itself.
export function artSettled(page) {
  return page.waitForFunction(() =>
    Array.from(document.images).every((img) => {
      const r = img.getBoundingClientRect();
      const shown = img.offsetParent !== null && r.bottom > 0 && r.top < innerHeight;
      return !shown || img.complete;
    }),
  );
}

// The page-side wait for every finite animation and transition running now to end (a spinner's
// endless turn does not count): a shot then shows where they end, however slowly frames come.
export const ANIMATIONS_ENDED = `Promise.all(document.getAnimations()
  .filter((a) => a.effect?.getComputedTiming().endTime !== Infinity)
  .map((a) => a.finished.catch(() => {})))`;

export function animationsEnded(page) {
  return page.evaluate(ANIMATIONS_ENDED);
}

export function shotPath(name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  return path.join(SHOTS, name);
}

// The body of an async function that draws a Search answer with the catalogue handed over (or
// none), waits until the art in view has settled and answers a JSON text: the CSP violations,
// the images in place and the viewport. Both engines run it.
export function driveScript(result, catalog, askedOpponent) {
  return `
    const [{ render }, icons] = await Promise.all([import('/render.js'), import('/icons.js')]);
    const catalog = ${JSON.stringify(catalog)};
    if (catalog) icons.setIcons(catalog);
    render(${JSON.stringify(result)}, ${JSON.stringify(askedOpponent ?? null)} ?? undefined);
    const inView = (img) => {
      const r = img.getBoundingClientRect();
      return img.offsetParent !== null && r.bottom > 0 && r.top < innerHeight;
    };
    const until = Date.now() + 60000;
    while (Date.now() < until && !Array.from(document.images).every((i) => !inView(i) || i.complete)) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return JSON.stringify({
      violations: window.__qfViolations ?? [],
      images: Array.from(document.images).filter((i) => inView(i) && i.naturalWidth > 0).length,
      width: innerWidth,
      height: innerHeight,
    });
  `;
}

// Width and height of a PNG file, from its header (IHDR comes first, at a fixed place): no need
// to inflate the pixels.
export function pngSize(file) {
  const head = Buffer.alloc(8);
  const fd = fs.openSync(file, 'r');
  try {
    fs.readSync(fd, head, 0, 8, 16);
  } finally {
    fs.closeSync(fd);
  }
  return { width: head.readUInt32BE(0), height: head.readUInt32BE(4) };
}

// The pixels of a PNG file: { width, height, at(x, y) } with at giving [r, g, b].
export function readPng(file) {
  const { width, height, data } = PNG.sync.read(fs.readFileSync(file));
  const at = (x, y) => Array.from(data.subarray((y * width + x) * 4, (y * width + x) * 4 + 3));
  return { width, height, at };
}

// The runs of columns that hold ink within a box of a screenshot (CSS pixels at scale 1): ink
// is any pixel away from the colour at the box's left edge. [first, last] column each.
export function inkRuns(file, box) {
  const png = readPng(file);
  const top = Math.ceil(box.top);
  const bottom = Math.floor(box.bottom);
  const ground = png.at(Math.ceil(box.left), Math.round((top + bottom) / 2));
  const inked = (x) => {
    for (let y = top; y < bottom; y++) {
      if (png.at(x, y).some((v, i) => Math.abs(v - ground[i]) > 40)) return true;
    }
    return false;
  };
  const runs = [];
  for (let x = Math.ceil(box.left); x < Math.floor(box.right); x++) {
    if (!inked(x)) continue;
    const last = runs.at(-1);
    if (last && last[1] === x - 1) last[1] = x;
    else runs.push([x, x]);
  }
  return runs;
}


// The fold's sign has room of its own before the summary text, and the same room whether it
// points at the text (closed) or down (open): the columns of ink between the sign's run and the
// first letter's, in the summary's row, differ by at most one pixel.
export function assertFoldRoom(closedRuns, openRuns) {
  const room = (runs) => runs[1][0] - runs[0][1] - 1;
  const [closed, open] = [room(closedRuns), room(openRuns)];
  assert.ok(closed >= 3 && open >= 3, `room after the sign: ${closed} px closed, ${open} px open`);
  assert.ok(Math.abs(closed - open) <= 1, `room after the sign: ${closed} px closed, ${open} px open`);
  return { closed, open };
}
