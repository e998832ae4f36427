// The whole page under a scripted bridge, for the tests of the screens and the start-up: the
// shared server, browser and bridge of support.mjs, plus what these tests need on top of them:
// commands that stay pending until the test answers them, a record of the order in which the
// page subscribes and asks, and a fake clock that moves only when the test moves it.

import { after } from 'node:test';

import { catalogue as fullCatalogue } from './fixtures.mjs';
import { bridgeScript, emit, keepOnLoopback, launch, startServer } from './support.mjs';

let shared = null;
async function browserAndServer() {
  shared ??= Promise.all([launch(), startServer()]);
  return shared;
}
after(async () => {
  if (!shared) return;
  const [browser, server] = await shared;
  await browser.close();
  await server.close();
});

// The catalogue as `data_dragon` answers it, from the real Data Dragon documents.
export const CATALOGUE = fullCatalogue();
export const ROSTER = CATALOGUE.champions;

// The shell's bridge with its listen() noting each subscription in the page's record.
function recordingBridge() {
  const script = bridgeScript('window.__qfChannel');
  const head = 'function listen(event, handler) {';
  if (!script.includes(head)) throw new Error('bridge script has no listen() to record');
  return script.replace(head, head + "\n    window.__qfLog.push('listen:' + event);");
}

// Answers commands from `answers` ({cmd: {ok: value} | {err: text}}); any other command waits
// for answer(id, value) or fail(id, text).
class ScriptedHost {
  constructor(answers) {
    this.answers = answers;
    this.calls = [];
    this.pending = new Map();
  }

  post(text) {
    const { cmd, args } = JSON.parse(text);
    const id = this.calls.length;
    this.calls.push({ id, cmd, args });
    const given = Object.hasOwn(this.answers, cmd) ? this.answers[cmd] : null;
    if (given) return Promise.resolve(JSON.stringify(given));
    return new Promise((resolve) => this.pending.set(id, resolve));
  }

  settle(id, reply) {
    const resolve = this.pending.get(id);
    if (!resolve) throw new Error('command ' + id + ' is not pending');
    this.pending.delete(id);
    resolve(JSON.stringify(reply));
  }
}

export class Screens {
  constructor(page, context, host, errors) {
    this.page = page;
    this.context = context;
    this.host = host;
    this.errors = errors;
  }

  // Every command sent so far ([{id, cmd, args}]), or those of one name.
  async calls(cmd) {
    await this.settle();
    return this.host.calls.filter((c) => cmd === undefined || c.cmd === cmd);
  }

  // Subscriptions and commands in the order the page made them.
  log() {
    return this.page.evaluate(() => window.__qfLog.slice());
  }

  async answer(id, value) {
    this.host.settle(id, { ok: value });
    await this.settle();
  }

  async fail(id, text) {
    this.host.settle(id, { err: text });
    await this.settle();
  }

  async emit(event, payload) {
    await emit(this.page, event, payload);
    await this.settle();
  }

  // Lets the replies already handed over, and what they trigger, run in the page.
  // (The page's own timers stand still, so a message port gives the page its turns.)
  async settle() {
    for (let i = 0; i < 3; i++) {
      await new Promise((r) => setImmediate(r));
      await this.page.evaluate(
        () =>
          new Promise((r) => {
            const c = new MessageChannel();
            c.port1.onmessage = () => r();
            c.port2.postMessage(0);
          }),
      );
    }
  }

  // Moves the fake clock on, running the timers that fall due.
  async wait(ms) {
    await this.page.clock.runFor(ms);
    await this.settle();
  }

  async reload() {
    await this.page.reload();
    await this.settle();
  }

  text(selector) {
    return this.page.locator(selector).innerText();
  }

  html(selector) {
    return this.page.locator(selector).evaluate((n) => n.innerHTML);
  }

  dispose() {
    return this.context.close();
  }
}

// Opens the page. `answers`: commands answered at once; others stay pending. `noHost`: no
// bridge object (a page outside the app window).
export async function openScreens({ answers = {}, noHost = false } = {}) {
  const [browser, server] = await browserAndServer();
  const context = await browser.newContext({ viewport: { width: 420, height: 700 } });
  await keepOnLoopback(context, server);
  const host = new ScriptedHost(answers);
  await context.addInitScript('window.__qfLog = [];');
  if (!noHost) {
    await context.exposeFunction('__qfPost', (text) => host.post(text));
    await context.addInitScript(
      'Object.defineProperty(window, "__qfChannel", { value: { postMessage: (t) => {\n' +
        "  window.__qfLog.push('invoke:' + JSON.parse(t).cmd);\n" +
        '  return window.__qfPost(t);\n' +
        '} } });\n' +
        recordingBridge(),
    );
  }
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // The clock stands still unless the test moves it.
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(1000);
  await page.goto(server.url);
  const screens = new Screens(page, context, host, errors);
  await screens.settle();
  return screens;
}
