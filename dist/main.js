// quillforge page script. Talks to the native side only through window.__HOST__.

// ---- bridge -------------------------------------------------------------------------------

// Sends a command; the promise resolves with its JSON result or rejects with its error text.
function invoke(cmd, args) {
  const host = window.__HOST__;
  if (!host) return Promise.reject(new Error('not running inside the app window'));
  return host.invoke(cmd, args);
}

// Subscribes `handler` to a native event for the life of the window; it gets the payload.
function listen(event, handler) {
  const host = window.__HOST__;
  if (!host) return;
  host.listen(event, (e) => handler(e.payload));
}

function el(id) {
  const node = document.getElementById(id);
  if (!node) throw new Error('missing #' + id);
  return node;
}

// ---- formatting ---------------------------------------------------------------------------

function escape(text) {
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// ---- start-up -----------------------------------------------------------------------------

const searchScreen = el('s-search');

invoke('source_label').then((label) => {
  const foot = searchScreen.querySelector('.foot');
  if (!foot) return;
  foot.insertAdjacentHTML('beforeend', '<span class="src">' + escape(label) + '</span>');
}, () => {});
