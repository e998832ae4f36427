#pragma once
// The desktop shell on GTK 4 + WebKitGTK 6.0: window `main` from the application context, the
// page served from the embedded files under quillforge://app/, the page bridge __HOST__, and the
// main loop.
//
//   auto app = qf::shell::gtk::build(std::move(builder), std::move(context));
//   if (!app) { /* "quillforge failed to start: " + app.error() */ }
//   app->run();   // never returns
//
// Measurement hook: with QUILLFORGE_LOAD_STAMP=<file> set, the first finished load
// (WEBKIT_LOAD_FINISHED) of an app page writes the monotonic clock (g_get_monotonic_time, in
// microseconds, one line) to <file>; tools/measure_startup.py reads it as the first paint.

#include <expected>
#include <memory>
#include <string>

#include "config/app_context.hpp"
#include "shell/builder.hpp"

namespace qf::shell::gtk {

class ViewObserver;

class Application {
public:
    struct Impl;
    explicit Application(std::unique_ptr<Impl> impl);
    Application(Application&&) noexcept;
    Application& operator=(Application&&) noexcept;
    ~Application();

    // Runs the main loop on the calling thread (the process's main thread). When the loop ends
    // (window `main` closed) the process ends with status 0; nothing else is cleaned up.
    [[noreturn]] void run();

private:
    std::unique_ptr<Impl> impl_;
};

// Checks the context (a window `main`, the page file it names) and the display, and prepares the
// shell; a display that cannot be opened is an error ("cannot open display: …"). `observer`,
// when given, hears of the web views' loads and refused navigations (view_observer.hpp).
std::expected<Application, std::string> build(Builder builder, config::AppContext context,
                                              std::shared_ptr<ViewObserver> observer = nullptr);

}  // namespace qf::shell::gtk
