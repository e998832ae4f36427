#pragma once
// The window shows one small page of our own, so the toolkit and the web view are tuned for
// that: less memory and no work while idle, with nothing on screen changed.

#include <webkit/webkit.h>

namespace qf::shell::gtk {

// Before GTK starts: draws the windows with GTK's software renderer unless GSK_RENDERER
// chooses one. A GL renderer costs far more memory than a page of this size repays.
void prefer_software_renderer();
// Once the window is realized (its renderer made): takes the choice out of the environment
// again, so that programs started from here (the browser) do not inherit it.
void forget_renderer_choice();

// The web context for the app's windows: the smallest caches that keep a memory cache, and a web
// process that gives memory back early.
WebKitWebContext* new_lean_web_context();

// The network session of the app's windows: ephemeral, so that what the web view caches (the art,
// once loaded) lasts for the run and nothing of it is written to disk.
WebKitNetworkSession* new_lean_network_session();

// The settings of each web view: no back-forward page cache, no GPU compositing, and none of the
// features the page does not use.
void apply_lean_settings(WebKitSettings* settings);

}  // namespace qf::shell::gtk
