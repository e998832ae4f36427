#include "shell/gtk/bridge_script.hpp"

namespace qf::shell::gtk {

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

  function dispatch(event, payload) {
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

// The page subscribes from its module scripts, which may still be pending when WebKit reports the
// load finished (the document is only "interactive"): until the load event, events wait for it,
// in the order they came.
const std::string_view dispatch_function_body = R"JS(
const dispatch = window.__QUILLFORGE_DISPATCH__;
if (typeof dispatch !== 'function') return;
const value = JSON.parse(payload);
if (document.readyState === 'complete') {
  dispatch(name, value);
} else {
  window.addEventListener('load', () => dispatch(name, value), { once: true });
}
)JS";

}  // namespace qf::shell::gtk
