#pragma once
// The page-side half of the bridge, injected at document start into the top frame of app pages.

#include <string_view>

namespace qf::shell::gtk {

// The script message handler's name (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view bridge_handler_name = "quillforge";

// Defines window.__HOST__ = { invoke(cmd, args) → Promise, listen(event, handler) → unsubscribe }.
// invoke sends JSON text {"cmd", "args"}; the reply is JSON text {"ok": value} or {"err": value}.
// listen handlers get {event, payload}.
extern const std::string_view bridge_script;

// Body of the function the shell calls for every event, with the arguments `name` (text) and
// `payload` (JSON text): the payload is parsed by the page, never evaluated.
extern const std::string_view dispatch_function_body;

}  // namespace qf::shell::gtk
