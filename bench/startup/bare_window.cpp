// The yardstick for tools/measure_startup.py: a bare GTK 4 + WebKitGTK 6.0 window of the same
// size as window `main`, showing an empty page, and nothing else. With QUILLFORGE_LOAD_STAMP=<file>
// set it writes the same stamp as the program's shell: the monotonic clock in microseconds when
// the page has loaded (WEBKIT_LOAD_FINISHED).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    static bool written = false;
    const char* file = std::getenv("QUILLFORGE_LOAD_STAMP");
    if (event != WEBKIT_LOAD_FINISHED || written || !file || !*file) return;
    written = true;
    const std::string partial = std::string(file) + ".partial";
    std::ofstream(partial, std::ios::binary) << g_get_monotonic_time() << '\n';
    std::rename(partial.c_str(), file);
}

void on_activate(GtkApplication* app, gpointer) {
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_title(window, "bare");
    gtk_window_set_default_size(window, 420, 700);
    gtk_window_set_child(window, GTK_WIDGET(view));
    gtk_window_present(window);
    webkit_web_view_load_html(view, "<!doctype html><html><head></head><body></body></html>",
                              "about:blank");
}

}  // namespace

int main() {
    GtkApplication* app = gtk_application_new("com.quillforge.bare", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
    int status = g_application_run(G_APPLICATION(app), 0, nullptr);
    g_object_unref(app);
    return status;
}
