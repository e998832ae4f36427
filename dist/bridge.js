// The page's only ways to the native side: commands that answer once, events it sends on its own.
// The bridge object is looked up at every call: the shell places it on the page, and a page opened
// outside the app window has none.

// Sends a command; the promise resolves with its JSON result or rejects with its error text.
export function invoke(cmd, args) {
  const host = globalThis.__HOST__;
  if (!host) return Promise.reject(new Error('not running inside the app window'));
  return host.invoke(cmd, args);
}

// The text of a rejected command, for the user.
export function errorText(error) {
  return error instanceof Error ? error.message : String(error);
}

// Subscribes `handler` to a native event for the life of the window; it gets the payload only.
export function listen(event, handler) {
  const host = globalThis.__HOST__;
  if (!host) return;
  host.listen(event, (e) => handler(e.payload));
}

// A required element of the document.
export function el(id) {
  const node = document.getElementById(id);
  if (!node) throw new Error('missing #' + id);
  return node;
}
