/*
 * Runs the window test's probe when QUILLFORGE_E2E_PROBE names a folder. After the first page load
 * it waits 300 ms, runs page_probe in the page, takes a snapshot, runs navigation_probe, waits one
 * more second, and then finish writes probe.json and, last, a done file. Each step starts the next
 * from its callback on the main loop with this as user data, so the object must outlive finish.
 * Results gather in page_result_, snapshot_error_, navigation_result_ and refused_.
 */
#include "test_probe.hpp"

#include <cstdlib>
#include <fstream>

#include "json/writer.hpp"
#include "webkit_results.hpp"

namespace qf::e2e {

namespace {

// A 1 × 1 PNG, for the data: image that the policy admits.
constexpr const char* page_probe = R"JS(
const out = { log: [] };
out.location = location.href;
out.hostType = typeof window.__HOST__;
out.hostKeys = window.__HOST__ ? Object.keys(window.__HOST__).sort() : [];
const violations = [];
document.addEventListener('securitypolicyviolation',
  (e) => violations.push({ directive: e.violatedDirective, blocked: e.blockedURI }));
if (window.__HOST__) {
  for (const name of ['lcu:status', 'live:build', 'lcu:suggestions', 'game:state']) {
    window.__HOST__.listen(name, (e) => out.log.push('event:' + e.event + ' ' + JSON.stringify(e.payload)));
  }
}
window.__probeInline = 'blocked';
const script = document.createElement('script');
script.textContent = "window.__probeInline = 'ran';";
document.head.appendChild(script);
await new Promise((r) => setTimeout(r, 50));
out.inlineScript = window.__probeInline;
const load = (src) => new Promise((resolve) => {
  const img = new Image();
  img.onload = () => resolve('loaded');
  img.onerror = () => resolve('refused');
  setTimeout(() => resolve('timeout'), 3000);
  img.src = src;
});
out.foreignImage = await load('http://127.0.0.1:65535/probe.png');
out.dataImage = await load('data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==');
out.outsideFetch = await fetch('http://127.0.0.1:65535/').then(() => 'allowed', () => 'refused');
out.ownFetch = await fetch('./index.html').then(
  (r) => ({ status: r.status, csp: r.headers.get('content-security-policy'), type: r.headers.get('content-type') }),
  (e) => ({ error: String(e) }));
if (window.__HOST__) {
  out.sourceLabel = await window.__HOST__.invoke('source_label').then(
    (v) => { out.log.push('reply:source_label'); return { ok: v }; }, (e) => ({ err: e }));
  out.refusedCommand = await window.__HOST__.invoke('plugin:updater|check', {}).then(
    (v) => ({ ok: v }), (e) => ({ err: e }));
  out.badArguments = await window.__HOST__.invoke('source_label', 42).then(
    (v) => ({ ok: v }), (e) => ({ err: String(e) }));
  out.missingArgument = await window.__HOST__.invoke('open_download', {}).then(
    (v) => ({ ok: v }), (e) => ({ err: e }));
  out.clientStatus = await window.__HOST__.invoke('client_status').then(
    (v) => ({ ok: v }), (e) => ({ err: e }));
}
await new Promise((r) => setTimeout(r, 300));
const label = document.querySelector('#s-search .foot .src');
out.pageLabel = label ? label.textContent : null;
out.violations = violations;
return JSON.stringify(out);
)JS";

// Tries window.open, a _blank link and a same-window link to another origin, then a scripted
// navigation 50 ms later; it returns before that timer fires, so only whether window.open gave a
// window comes back, and the rest is judged later from the URI and refused_.
constexpr const char* navigation_probe = R"JS(
const opened = window.open('http://127.0.0.1:65535/new-window') !== null;
const blank = document.createElement('a');
blank.href = 'http://127.0.0.1:65535/new-tab';
blank.target = '_blank';
document.body.appendChild(blank);
blank.click();
const a = document.createElement('a');
a.href = 'http://127.0.0.1:65535/link';
document.body.appendChild(a);
a.click();
setTimeout(() => { location.href = 'http://127.0.0.1:65535/navigation'; }, 50);
return JSON.stringify({ opened });
)JS";

void write_file(const std::filesystem::path& path, const std::string& text) {
    // The file is truncated or created; a failure to open it is not reported.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

std::shared_ptr<TestProbe> TestProbe::from_environment() {
    const char* folder = std::getenv("QUILLFORGE_E2E_PROBE");
    // An empty value counts as unset.
    if (!folder || !*folder) return nullptr;
    return std::make_shared<TestProbe>(folder);
}

void TestProbe::page_loaded(WebKitWebView* view) {
    // Later loads, such as those caused by the navigation probe, must not start the sequence
    // again.
    if (started_) return;
    started_ = true;
    view_ = view;
    // Let the page's own start-up run first.
    g_timeout_add(
        300,
        [](gpointer self) -> gboolean {
            auto* probe = static_cast<TestProbe*>(self);
            webkit_web_view_call_async_javascript_function(probe->view_, page_probe, -1, nullptr,
                                                           nullptr, nullptr, nullptr,
                                                           &TestProbe::on_page_probed, probe);
            // A one-shot timer: the probe runs once.
            return G_SOURCE_REMOVE;
        },
        this);
}

void TestProbe::on_page_probed(GObject* source, GAsyncResult* result, gpointer self) {
    auto* probe = static_cast<TestProbe*>(self);
    // On failure the page result becomes {"probeError":...}, so "page" in probe.json is still an
    // object and the test can show the error.
    if (auto text = finish_script(source, result)) {
        probe->page_result_ = std::move(*text);
    } else {
        json::Writer w;
        json::Object o(w);
        o.key("probeError").string(text.error());
        o.end();
        probe->page_result_ = std::move(w).take();
    }
    // The snapshot follows the page probe and precedes the navigation probe, so it shows the page
    // as the probe left it.
    webkit_web_view_get_snapshot(probe->view_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, &TestProbe::on_snapshot,
                                 probe);
}

void TestProbe::on_snapshot(GObject* source, GAsyncResult* result, gpointer self) {
    auto* probe = static_cast<TestProbe*>(self);
    // snapshot_error_ stays empty on success, which the test expects; the navigation probe runs
    // either way.
    if (auto saved = finish_snapshot(source, result, (probe->folder_ / "snapshot.png").string());
        !saved)
        probe->snapshot_error_ = saved.error();
    webkit_web_view_call_async_javascript_function(probe->view_, navigation_probe, -1, nullptr,
                                                   nullptr, nullptr, nullptr,
                                                   &TestProbe::on_navigation_tried, probe);
}

void TestProbe::on_navigation_tried(GObject* source, GAsyncResult* result, gpointer self) {
    auto* probe = static_cast<TestProbe*>(self);
    // The result is kept only when the script finished without error.
    if (auto text = finish_script(source, result)) probe->navigation_result_ = std::move(*text);
    // Give refused (or, in a fault, performed) navigations time to settle.
    g_timeout_add(
        1000,
        [](gpointer self) -> gboolean {
            static_cast<TestProbe*>(self)->finish();
            return G_SOURCE_REMOVE;
        },
        probe);
}

void TestProbe::finish() {
    // Read only after the one-second wait, so the URI shows whether any navigation went through.
    const char* uri = webkit_web_view_get_uri(view_);
    json::Writer w;
    json::Object o(w);
    // page_result_ and navigation_result_ are JSON text from the scripts and go in raw.
    o.key("page").raw(page_result_);
    o.key("snapshotError").string(snapshot_error_);
    o.key("navigation").raw(navigation_result_);
    o.key("uriAfterNavigation").string(uri ? uri : "");
    {
        json::Array refused(o.key("refusedNavigations"));
        for (const auto& r : refused_) refused.next().string(r);
        refused.end();
    }
    o.end();
    write_file(folder_ / "probe.json", std::move(w).take());
    // done comes after probe.json because the test polls for done and then reads probe.json; the
    // other order could let it read a partly written file.
    write_file(folder_ / "done", "done\n");
}

}  // namespace qf::e2e
