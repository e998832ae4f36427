#pragma once
// The window probe of the test programs (QUILLFORGE_E2E_PROBE=<folder>), watching the shell's
// views as their observer. Once the page has loaded it checks, from inside the page, the policy
// (inline script, outside image, outside fetch), the bridge (commands, a refused command, the
// client status, events) and what the page shows, saves a snapshot, then tries to leave the app
// origin (navigation, new window, link) and records where the view ended up.
// Writes <folder>/probe.json and <folder>/snapshot.png, then <folder>/done.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webkit/webkit.h>

#include "shell/gtk/view_observer.hpp"

namespace qf::e2e {

class TestProbe final : public shell::gtk::ViewObserver {
public:
    // nullptr unless the environment asks for the probe.
    static std::shared_ptr<TestProbe> from_environment();

    explicit TestProbe(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The probe runs once, at the first load.
    void page_loaded(WebKitWebView* view) override;
    void navigation_refused(std::string_view uri) override { refused_.emplace_back(uri); }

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

}  // namespace qf::e2e
