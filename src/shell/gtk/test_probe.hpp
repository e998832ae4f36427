#pragma once
// The end-to-end test hook (QUILLFORGE_E2E_PROBE=<folder>). Once the page has loaded it checks,
// from inside the page, the policy (inline script, outside image, outside fetch), the bridge
// (commands, a refused command, the client status, events) and what the page shows, saves a
// snapshot, then tries to leave the app origin (navigation, new window, link) and records where
// the view ended up.
// Writes <folder>/probe.json and <folder>/snapshot.png, then <folder>/done. Only for tests.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

namespace qf::shell::gtk {

class TestProbe {
public:
    // nullptr unless the environment asks for the probe.
    static std::unique_ptr<TestProbe> from_environment();

    explicit TestProbe(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Called for every finished load of an app page; the probe runs once.
    void page_loaded(WebKitWebView* view);
    // Called by the navigation policy for every refused address.
    void navigation_refused(std::string uri) { refused_.push_back(std::move(uri)); }

private:
    static void on_page_probed(GObject* source, GAsyncResult* result, gpointer self);
    static void on_snapshot(GObject* source, GAsyncResult* result, gpointer self);
    static void on_navigation_tried(GObject* source, GAsyncResult* result, gpointer self);
    void finish();

    std::filesystem::path folder_;
    WebKitWebView* view_ = nullptr;
    bool started_ = false;
    std::string page_result_ = "null";
    std::string navigation_result_ = "null";
    std::string snapshot_error_;
    std::vector<std::string> refused_;
};

}  // namespace qf::shell::gtk
