#pragma once
// The window tests' remote control of the twin (QUILLFORGE_E2E_REMOTE=1), watching the shell's
// views as their observer. After the first finished load of the page it prints {"loaded":true}
// on standard output and then takes one JSON request per line on standard input, on the main
// loop, answering each with one line:
//   {"id":N,"eval":"<body of an async function>"}  →  {"id":N,"ok":<what it returned, as JSON>}
//   {"id":N,"snapshot":"<file.png>"}               →  {"id":N,"ok":true}
// or {"id":N,"err":"<text>"}. The page runs the bodies in its own world, so they see the
// document as the page's script left it. Input events come from outside (the X server).
// With QUILLFORGE_E2E_PROXY=<http://127.0.0.1:port> the views reach the web through that proxy,
// whose certificates are taken as they come: the tests answer the Data Dragon origin there.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <webkit/webkit.h>

#include "shell/gtk/view_observer.hpp"

namespace qf::e2e {

class PageRemote final : public shell::gtk::ViewObserver {
public:
    // nullptr unless the environment asks for it.
    static std::shared_ptr<PageRemote> from_environment();

    void view_created(WebKitWebView* view) override;
    void page_loaded(WebKitWebView* view) override;
    void navigation_refused(std::string_view) override {}

private:
    static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer self);
    void handle(std::string_view line);
    void evaluate(std::int64_t id, const std::string& body);
    void snapshot(std::int64_t id, const std::string& file);

    std::string proxy_;
    WebKitWebView* view_ = nullptr;
    GIOChannel* input_ = nullptr;
};

// Writes one reply line: {"id":id,"ok":<json>} or {"id":id,"err":"<text>"}.
void write_reply(std::int64_t id, bool ok, std::string_view json_or_text);

}  // namespace qf::e2e
