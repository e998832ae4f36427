/*
 * Holds the page side of the bridge as two JavaScript sources. The bridge script installs
 * window.__HOST__ once, and only where the quillforge message handler exists. Its invoke posts
 * JSON text and unwraps the reply, listen keeps handlers per event, and the hidden
 * __QUILLFORGE_DISPATCH__ queues events until DOMContentLoaded. The dispatch body is the shell's
 * half: it calls that hidden function with the parsed payload.
 */
#include "shell/gtk/bridge_script.hpp"

namespace qf::shell::gtk {

// invoke treats undefined or null arguments as {} and refuses arrays. A reply with an own err key
// rejects with that value; any other reply resolves to ok. Each listen makes a fresh entry, so one
// function added twice runs twice. delivery iterates a copy of the set, so unsubscribing
// mid-delivery is harmless, and a throwing handler is logged while the rest still run.
const std::string_view bridge_script = R"JS((() => {
  'use strict';
  if (window.__HOST__) return;
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.quillforge;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();

  function invoke(cmd, args) {
    if (typeof cmd !== 'string') {
      return Promise.reject('the command name must be a text');
    }
    const given = args === undefined || args === null ? {} : args;
    if (typeof given !== 'object' || Array.isArray(given)) {
      return Promise.reject('the arguments of ' + cmd + ' must be an object');
    }
    let text;
    try {
      text = JSON.stringify({ cmd, args: given });
    } catch (e) {
      return Promise.reject(String(e && e.message || e));
    }
    return post(text).then((reply) => {
      const r = JSON.parse(reply);
      if (Object.prototype.hasOwnProperty.call(r, 'err')) throw r.err;
      return r.ok;
    });
  }

  function listen(event, handler) {
    if (typeof event !== 'string' || typeof handler !== 'function') {
      throw new TypeError('listen(event, handler) needs a text and a function');
    }
    let set = listeners.get(event);
    if (!set) listeners.set(event, set = new Set());
    const entry = { handler };
    set.add(entry);
    return () => { set.delete(entry); };
  }

  // The page subscribes from its module scripts, which may still be pending when WebKit reports
  // the load finished: events wait until those have run (DOMContentLoaded), in the order they came.
  let early = document.readyState === 'loading' ? [] : null;
  if (early) {
    document.addEventListener('DOMContentLoaded', () => {
      const held = early;
      early = null;
      for (const [event, payload] of held) deliver(event, payload);
    }, { once: true });
  }

  function dispatch(event, payload) {
    if (early) {
      early.push([event, payload]);
      return;
    }
    deliver(event, payload);
  }

  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try {
        entry.handler({ event, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }

  const host = Object.freeze({ invoke, listen });
  Object.defineProperty(window, '__HOST__', { value: host, enumerable: false });
  Object.defineProperty(window, '__QUILLFORGE_DISPATCH__', { value: dispatch, enumerable: false });
})();
)JS";

// Does nothing when the bridge script was never injected, so events sent to such a page are lost.
const std::string_view dispatch_function_body = R"JS(
const dispatch = window.__QUILLFORGE_DISPATCH__;
if (typeof dispatch === 'function') dispatch(name, JSON.parse(payload));
)JS";

}  // namespace qf::shell::gtk
