// Opens dist/index.html in Debian's chromium (through playwright-core) under a fake __HOST__ that
// follows the shell's bridge contract: invoke(cmd, args) gives a promise that resolves with the
// answer or rejects with the error text; listen(event, handler) calls handler({event, payload}).
// Every command is recorded; it is answered at once from `answers`, or stays pending until the
// test answers it. The page's timers run on a fake clock that the test moves forward.

import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const distDir = path.resolve(here, '../../dist');
export const fixtures = process.env.QF_FIXTURES ?? path.resolve(here, '../../../shared/fixtures');
const origin = 'http://app.test';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

const pixel = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

let browser = null;

export async function launch() {
  browser ??= await chromium.launch({
    executablePath: process.env.QF_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu'],
  });
  return browser;
}

export async function close() {
  if (browser) await browser.close();
  browser = null;
}

// The roster of the real Data Dragon document, as the catalogue gives it: {key, name}, by name.
export async function realRoster() {
  const doc = JSON.parse(
    await readFile(path.join(fixtures, 'ddragon/15.22.1_en_US/champion.json'), 'utf8'),
  );
  return Object.values(doc.data)
    .map((c) => ({ key: c.id, name: c.name }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

// A catalogue as `data_dragon` answers it, around the given roster.
export function catalogue(champions) {
  return { version: '15.22.1', champions, spells: {}, perks: {}, perkNames: {} };
}

function fakeHost(answers) {
  const calls = [];
  const pending = new Map();
  const listeners = new Map();
  const log = [];
  window.__fake = { calls, pending, listeners, log };
  window.__HOST__ = {
    invoke(cmd, args) {
      const id = calls.length;
      calls.push({ id, cmd, args: args === undefined ? null : args });
      log.push('invoke:' + cmd);
      return new Promise((resolve, reject) => {
        const answer = Object.hasOwn(answers, cmd) ? answers[cmd] : undefined;
        if (answer && Object.hasOwn(answer, 'ok')) resolve(structuredClone(answer.ok));
        else if (answer && Object.hasOwn(answer, 'err')) reject(answer.err);
        else pending.set(id, { resolve, reject });
      });
    },
    listen(event, handler) {
      log.push('listen:' + event);
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(handler);
      return () => {};
    },
  };
}

export class PageHost {
  constructor(page, errors) {
    this.page = page;
    this.errors = errors;
  }

  // Every command the page sent so far: [{id, cmd, args}].
  calls(cmd) {
    return this.page.evaluate(
      (name) => window.__fake.calls.filter((c) => name === undefined || c.cmd === name),
      cmd,
    );
  }

  // The order of the page's invokes and subscriptions.
  log() {
    return this.page.evaluate(() => window.__fake.log);
  }

  async answer(id, value) {
    await this.page.evaluate(
      ([i, v]) => {
        const p = window.__fake.pending.get(i);
        window.__fake.pending.delete(i);
        p.resolve(v);
      },
      [id, value],
    );
    await this.settle();
  }

  async fail(id, text) {
    await this.page.evaluate(
      ([i, t]) => {
        const p = window.__fake.pending.get(i);
        window.__fake.pending.delete(i);
        p.reject(t);
      },
      [id, text],
    );
    await this.settle();
  }

  async emit(event, payload) {
    await this.page.evaluate(
      ([name, value]) => {
        for (const h of window.__fake.listeners.get(name) ?? []) h({ event: name, payload: value });
      },
      [event, payload],
    );
    await this.settle();
  }

  // Lets queued promise continuations run.
  async settle() {
    await this.page.evaluate(() => new Promise((r) => queueMicrotask(r)));
  }

  // Moves the fake clock on, running the timers that fall due.
  async wait(ms) {
    await this.page.clock.runFor(ms);
    await this.settle();
  }

  text(selector) {
    return this.page.locator(selector).innerText();
  }

  html(selector) {
    return this.page.locator(selector).evaluate((n) => n.innerHTML);
  }

  async dispose() {
    await this.page.context().close();
  }
}

// Opens the page. `answers`: command name to {ok: value} or {err: text}, answered at once;
// other commands stay pending. `noHost`: no bridge object at all (outside the app window).
export async function openPage({ answers = {}, noHost = false } = {}) {
  const b = await launch();
  const context = await b.newContext({ viewport: { width: 420, height: 700 } });
  await context.route(origin + '/**', async (route) => {
    const name = new URL(route.request().url()).pathname.replace(/^\//, '') || 'index.html';
    try {
      const body = await readFile(path.join(distDir, path.basename(name)));
      await route.fulfill({ body, contentType: types[path.extname(name)] ?? 'text/plain' });
    } catch {
      await route.fulfill({ status: 404, body: '' });
    }
  });
  // Data Dragon art: every image is the same transparent pixel; nothing leaves the machine.
  await context.route('https://**', (route) =>
    route.fulfill({ body: pixel, contentType: 'image/png' }),
  );
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // The clock stands still unless the test moves it.
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
  if (!noHost) await page.addInitScript(fakeHost, answers);
  await page.goto(origin + '/index.html');
  await page.waitForFunction(() => document.readyState === 'complete');
  const host = new PageHost(page, errors);
  await host.settle();
  return host;
}
