// Opens one page in a plain WebKitGTK 6.0 web view, runs a drive script once it has loaded and
// saves what the view shows as a PNG. The page tests start it under Xvfb against their loopback
// server, which is also the view's proxy, so Data Dragon art is answered on loopback.
//
//   page_webkit_shot --url URL --proxy URL --init FILE --drive FILE --out PNG
//
// --init: a script injected at document start (the fake bridge); --drive: the body of an async
// function run after the load; its result (a text) is printed on standard output.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "webkit_results.hpp"

namespace {

struct Run {
    std::string url, proxy, init, drive, out;
    WebKitWebView* view = nullptr;
    GMainLoop* loop = nullptr;
    int status = 1;
    bool driven = false;
};

bool read_file(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

void finish(Run& run, int status) {
    run.status = status;
    g_main_loop_quit(run.loop);
}

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<Run*>(data);
    const auto saved = qf::e2e::finish_snapshot(source, result, run.out);
    if (!saved) std::fprintf(stderr, "snapshot failed: %s\n", saved.error().c_str());
    finish(run, saved ? 0 : 1);
}

void on_driven(GObject* source, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<Run*>(data);
    const auto text = qf::e2e::finish_script(source, result);
    if (!text) {
        std::fprintf(stderr, "drive script failed: %s\n", text.error().c_str());
        finish(run, 1);
        return;
    }
    std::printf("%s\n", text->c_str());
    std::fflush(stdout);
    webkit_web_view_get_snapshot(run.view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_snapshot, &run);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto& run = *static_cast<Run*>(data);
    if (event != WEBKIT_LOAD_FINISHED || run.driven) return;
    run.driven = true;
    webkit_web_view_call_async_javascript_function(view, run.drive.c_str(), -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_driven, &run);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
    std::fprintf(stderr, "load of %s failed: %s\n", uri, error->message);
    finish(*static_cast<Run*>(data), 1);
    return TRUE;
}

gboolean on_timeout(gpointer data) {
    std::fprintf(stderr, "timed out\n");
    finish(*static_cast<Run*>(data), 2);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    std::string init_file, drive_file;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--url")
            run.url = argv[i + 1];
        else if (flag == "--proxy")
            run.proxy = argv[i + 1];
        else if (flag == "--init")
            init_file = argv[i + 1];
        else if (flag == "--drive")
            drive_file = argv[i + 1];
        else if (flag == "--out")
            run.out = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 64;
        }
    }
    if (run.url.empty() || run.proxy.empty() || run.out.empty() ||
        !read_file(init_file.c_str(), run.init) || !read_file(drive_file.c_str(), run.drive)) {
        std::fprintf(stderr,
                     "usage: page_webkit_shot --url URL --proxy URL --init FILE --drive FILE "
                     "--out PNG\n");
        return 64;
    }

    gtk_init();
    run.loop = g_main_loop_new(nullptr, FALSE);

    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    const char* direct[] = {"127.0.0.1", "localhost", nullptr};
    WebKitNetworkProxySettings* proxy =
        webkit_network_proxy_settings_new(run.proxy.c_str(), direct);
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    // The proxy answers the Data Dragon origin with a certificate of its own.
    webkit_network_session_set_tls_errors_policy(session, WEBKIT_TLS_ERRORS_POLICY_IGNORE);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(run.init.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    run.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                            "user-content-manager", content, nullptr));
    g_signal_connect(run.view, "load-changed", G_CALLBACK(on_load_changed), &run);
    g_signal_connect(run.view, "load-failed", G_CALLBACK(on_load_failed), &run);

    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 700);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(run.view));
    gtk_window_present(GTK_WINDOW(window));

    webkit_web_view_load_uri(run.view, run.url.c_str());
    g_timeout_add_seconds(120, on_timeout, &run);
    g_main_loop_run(run.loop);

    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(content);
    g_object_unref(session);
    g_main_loop_unref(run.loop);
    return run.status;
}
