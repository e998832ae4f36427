#include "shell/gtk/gtk_shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>

#include <fmt/format.h>
#include <boost/json/parse.hpp>

#include "json/writer.hpp"
#include "platform/log.hpp"
#include "platform/restart.hpp"
#include "shell/error_texts.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/footprint.hpp"
#include "shell/gtk/view_observer.hpp"
#include "shell/newest_events.hpp"
#include "shell/shell_core.hpp"

namespace qf::shell::gtk {

namespace {

using platform::log_line;

// The reply of one script message; answered once, on the main thread.
class ScriptReply {
public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~ScriptReply() {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;

    // The page's bridge reads {"ok": value} or {"err": value}.
    void send(const ReplyResult& result) {
        std::string text = result.ok ? "{\"ok\":" : "{\"err\":";
        text += result.json;
        text += '}';
        JSCValue* value = jsc_value_new_string(context_, text.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }
    void send_error(std::string_view text) { send(ReplyResult::error(text)); }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// QUILLFORGE_LOAD_STAMP=<file>: the monotonic clock in microseconds, written once to <file>
// (through a rename, so a reader never sees half of it) when the first app page has loaded.
void write_load_stamp() {
    static bool written = false;
    const char* file = std::getenv("QUILLFORGE_LOAD_STAMP");
    if (written || !file || !*file) return;
    written = true;
    const std::string stamp = fmt::format("{}\n", g_get_monotonic_time());
    const std::string partial = fmt::format("{}.partial", file);
    std::ofstream(partial, std::ios::binary) << stamp;
    std::rename(partial.c_str(), file);
}

// The address of a window's page in the app origin.
std::string page_uri(const config::WindowConfig& config) {
    return fmt::format("{}{}", app_origin, config.page);
}

// Paints the window and its web view in `colour` until the page draws: the toolkit's window
// background and the web view's own (white) would otherwise show for the first frames.
void paint_background(const config::WindowConfig& config, GtkWindow* window, WebKitWebView* view,
                      const config::Rgb& colour) {
    const GdkRGBA rgba{colour.red / 255.0F, colour.green / 255.0F, colour.blue / 255.0F, 1.0F};
    webkit_web_view_set_background_color(view, &rgba);
    // The window's own class, so that the rule reaches this window alone.
    const std::string name = fmt::format("window-{}", config.label);
    gtk_widget_add_css_class(GTK_WIDGET(window), name.c_str());
    const std::string css = fmt::format("window.{} {{ background-color: rgb({}, {}, {}); }}", name,
                                        colour.red, colour.green, colour.blue);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.data(), static_cast<gssize>(css.size()));
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window)),
                                               GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

// Re-executes the program with the arguments it was started with.
[[noreturn]] void reexec() {
    std::fflush(nullptr);
    auto failed = platform::restart();
    log_line(fmt::format("restart failed: {}", failed.error().message()));
    std::_Exit(1);
}

}  // namespace

// Events emitted while a window has no listening page (before its first page load has finished,
// or while the page loads again after its web process ended) would reach no listener, so they
// are held (the newest ones, at most this many) and delivered in order right after that load.
// A page loaded again is first told the newest of each kind it was sent before, since what it
// showed came from events that no one sends again.
constexpr std::size_t held_event_limit = 64;

struct Window {
    Application::Impl* impl = nullptr;
    const config::WindowConfig* config = nullptr;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    bool page_listens = false;
    std::deque<PageEvent> held;
    NewestEvents sent;
    // Reloads after the page's web process ended, and when the last one was (monotonic µs).
    int quick_reloads = 0;
    gint64 last_reload = 0;
};

struct Application::Impl final : detail::Backend {
    Builder builder;
    config::AppContext context;
    AssetScheme scheme;
    std::shared_ptr<detail::ShellCore> core;
    GtkApplication* app = nullptr;
    WebKitWebContext* web_context = nullptr;
    WebKitNetworkSession* network_session = nullptr;
    std::vector<std::unique_ptr<Window>> windows;
    std::shared_ptr<ViewObserver> observer;

    Impl(Builder b, config::AppContext c, std::shared_ptr<ViewObserver> o)
        : builder(std::move(b)),
          context(std::move(c)),
          scheme{context.assets, context.config.csp},
          observer(std::move(o)) {
        core = std::make_shared<detail::ShellCore>(
            detail::CoreOptions{.identifier = context.config.identity.identifier});
        core->attach(this);
    }

    void post_main(std::function<void()> fn) override {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    void deliver_event(const std::string& name, const std::string& payload_json) override {
        if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return;
        for (const auto& w : windows) {
            if (!config::window_may_listen(context.capabilities, w->config->label)) continue;
            if (!w->page_listens) {
                if (w->held.size() == held_event_limit) w->held.pop_front();
                w->held.push_back({name, payload_json});
                continue;
            }
            send_event(*w, name, payload_json);
        }
    }

    // Hands the page the newest event of each kind sent before (none at the first load), then
    // the held events, oldest first; later events go straight through.
    void release_held_events(Window& w) {
        w.page_listens = true;
        std::deque<PageEvent> held;
        held.swap(w.held);
        for (const auto& e : w.sent.events()) send_event(w, e.name, e.payload_json);
        for (const auto& e : held) send_event(w, e.name, e.payload_json);
    }

    static void send_event(Window& w, const std::string& name, const std::string& payload_json) {
        const char* uri = webkit_web_view_get_uri(w.view);
        if (!uri || !is_app_uri(uri)) return;
        w.sent.record({name, payload_json});
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
        g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
        webkit_web_view_call_async_javascript_function(
            w.view, dispatch_function_body.data(),
            static_cast<gssize>(dispatch_function_body.size()), g_variant_builder_end(&args),
            nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer) {
                // An emit that fails (page busy leaving) is dropped.
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(source), result, &error);
                if (value) g_object_unref(value);
                if (error) g_error_free(error);
            },
            nullptr);
    }

    [[noreturn]] void restart() override { reexec(); }

    void activate();
    void create_window(const config::WindowConfig& config);
    void on_message(Window& window, WebKitUserContentManager* content, JSCValue* message,
                    WebKitScriptMessageReply* reply);
};

namespace {

gboolean on_script_message(WebKitUserContentManager* content, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
    auto* window = static_cast<Window*>(data);
    window->impl->on_message(*window, content, message, reply);
    return TRUE;
}

// Navigation stays inside the app origin, in every frame; new windows are never opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto* window = static_cast<Window*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string_view target = uri ? uri : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_uri(target)) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        if (window->impl->observer) window->impl->observer->navigation_refused(target);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;  // responses: WebKit's default
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<Window*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !is_app_uri(uri)) return;
    write_load_stamp();
    if (!window->page_listens) window->impl->release_held_events(*window);
    if (window->impl->observer) window->impl->observer->page_loaded(view);
}

// A web process that ends under the page (a crash, or its memory limit) leaves a blank view that
// answers nothing: the page is loaded again, and asks for its state as at start. Reloads that
// follow each other within a minute stop after the third, so a page that kills its process every
// time does not spin.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    auto* window = static_cast<Window*>(data);
    const char* how = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                          ? "exceeded its memory limit"
                          : "crashed";
    constexpr gint64 quick = 60 * G_USEC_PER_SEC;
    constexpr int quick_reload_limit = 3;
    const gint64 now = g_get_monotonic_time();
    if (window->last_reload == 0 || now - window->last_reload > quick) window->quick_reloads = 0;
    if (window->quick_reloads == quick_reload_limit) {
        log_line(fmt::format("the page's web process {} again; not loading the page again", how));
        return;
    }
    ++window->quick_reloads;
    window->last_reload = now;
    window->page_listens = false;
    log_line(fmt::format("the page's web process {}; loading the page again", how));
    webkit_web_view_load_uri(view, page_uri(*window->config).c_str());
}

// GTK 4 takes window icons from the icon theme; the program's own icon is raw pixels, so it is
// handed to the toplevel once it exists (X11 shows it as _NET_WM_ICON).
void on_realize(GtkWidget* widget, gpointer data) {
    forget_renderer_choice();
    auto* window = static_cast<Window*>(data);
    const auto& icon = window->impl->context.default_window_icon;
    if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4 || icon.width == 0) return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkTexture* texture =
        gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height),
                               GDK_MEMORY_R8G8B8A8, bytes, icon.width * 4);
    GList* list = g_list_append(nullptr, texture);
    gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), list);
    g_list_free(list);
    g_object_unref(texture);
    g_bytes_unref(bytes);
}

}  // namespace

void Application::Impl::on_message(Window& window, WebKitUserContentManager* content,
                                   JSCValue* message, WebKitScriptMessageReply* reply) {
    auto target = std::make_shared<ScriptReply>(reply, jsc_value_get_context(message));
    // Only our own view's manager, and only while the view shows an app page.
    const char* uri = webkit_web_view_get_uri(window.view);
    if (content != window.content || !uri || !is_app_uri(uri)) {
        target->send_error("refused: the page is not the app's own");
        return;
    }
    if (!jsc_value_is_string(message)) {
        target->send_error("refused: malformed bridge message");
        return;
    }
    char* text = jsc_value_to_string(message);
    boost::system::error_code ec;
    boost::json::value parsed = boost::json::parse(text ? text : "", ec);
    g_free(text);
    boost::json::object* body = ec ? nullptr : parsed.if_object();
    const boost::json::value* cmd = body ? body->if_contains("cmd") : nullptr;
    if (!cmd || !cmd->is_string()) {
        target->send_error("refused: malformed bridge message");
        return;
    }
    std::string command(cmd->get_string());
    auto arguments = take_request_arguments(*body, command);
    if (!arguments) {
        target->send_error(arguments.error());
        return;
    }
    if (!config::window_may_call(context.capabilities, window.config->label, command)) {
        target->send_error(texts::command_not_allowed(command, window.config->label));
        return;
    }
    Request request = core->make_request(std::move(command), std::move(*arguments),
                                         [target](const ReplyResult& r) { target->send(r); });
    core->dispatch(request, builder.handler());
}

void Application::Impl::create_window(const config::WindowConfig& config) {
    auto state = std::make_unique<Window>();
    Window* w = state.get();
    w->impl = this;
    w->config = &config;

    w->content = webkit_user_content_manager_new();
    const std::string handler(bridge_handler_name);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        w->content, handler.c_str(), nullptr);
    g_signal_connect(w->content, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(on_script_message), w);
    if (context.global_bridge) {
        const std::string pattern = fmt::format("{}*", app_origin);
        const char* allow[] = {pattern.c_str(), nullptr};
        const std::string source(bridge_script);
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(w->content, script);
        webkit_user_script_unref(script);
    }

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    apply_lean_settings(settings);
    w->view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "network-session", network_session,
        "user-content-manager", w->content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
    g_signal_connect(w->view, "create", G_CALLBACK(on_create), w);
    g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w);
    g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
    if (observer) observer->view_created(w->view);
    if (config.min_size) {
        gtk_widget_set_size_request(GTK_WIDGET(w->view), config.min_size->width,
                                    config.min_size->height);
    }

    w->window = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_title(w->window, config.title.c_str());
    // The installed icon; a desktop finds it (and the desktop entry) by the application id.
    gtk_window_set_icon_name(w->window, context.config.identity.identifier.c_str());
    gtk_window_set_default_size(w->window, config.size.width, config.size.height);
    gtk_window_set_resizable(w->window, config.resizable);
    gtk_window_set_decorated(w->window, config.decorations);
    gtk_window_set_deletable(w->window, config.closable);
    g_signal_connect_after(w->window, "realize", G_CALLBACK(on_realize), w);
    gtk_window_set_child(w->window, GTK_WIDGET(w->view));
    if (config.background) paint_background(config, w->window, w->view, *config.background);
    if (config.maximized) gtk_window_maximize(w->window);
    if (config.fullscreen) gtk_window_fullscreen(w->window);
    if (config.visible) gtk_window_present(w->window);

    webkit_web_view_load_uri(w->view, page_uri(config).c_str());
    windows.push_back(std::move(state));
}

void Application::Impl::activate() {
    if (!windows.empty()) return;  // a second activation (non-unique launch) opens nothing new
    bool dark = false;
    for (const auto& w : context.config.windows) dark = dark || w.theme == config::Theme::Dark;
    if (dark) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE,
                     nullptr);
    }
    web_context = new_lean_web_context();
    network_session = new_lean_network_session();
    register_asset_scheme(web_context, &scheme);
    for (const auto& w : context.config.windows) {
        if (w.create_at_start) create_window(w);
    }
    // The hook runs on the main thread before any page command is taken: commands arrive
    // through this same loop.
    if (auto done = core->run_setup(builder); !done) {
        log_line(fmt::format("start-up hook failed: {}", done.error()));
        std::fflush(nullptr);
        std::_Exit(101);
    }
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Application::Application(Application&&) noexcept = default;
Application& Application::operator=(Application&&) noexcept = default;
Application::~Application() = default;

void Application::run() {
    Impl* impl = impl_.get();
    impl->app = gtk_application_new(impl->context.config.identity.identifier.c_str(),
                                    G_APPLICATION_NON_UNIQUE);
    g_signal_connect(impl->app, "activate", G_CALLBACK(+[](GtkApplication*, gpointer data) {
                         static_cast<Impl*>(data)->activate();
                     }),
                     impl);
    int status = g_application_run(G_APPLICATION(impl->app), 0, nullptr);
    // The window is closed: the run is over. Background tasks are not stopped; the plugins put
    // away what they would leave behind.
    detail::ShellCore::run_exit(impl->builder);
    std::fflush(nullptr);
    std::_Exit(status);
}

std::expected<Application, std::string> build(Builder builder, config::AppContext context,
                                              std::shared_ptr<ViewObserver> observer) {
    const auto* main = context.window("main");
    if (!main) return std::unexpected(std::string("the application context has no window main"));
    for (const auto& w : context.config.windows) {
        if (!context.assets.find(asset_key_for_path("/" + w.page))) {
            return std::unexpected(
                fmt::format("window {} names the page {}, which is not embedded", w.label, w.page));
        }
    }
    // X11 has no application id: desktops match the window to its desktop entry by WM_CLASS,
    // which GTK takes from the program name when it opens the display.
    g_set_prgname(context.config.identity.identifier.c_str());
    g_set_application_name(context.config.identity.product_name.c_str());
    // GTK would end the process itself (status 1) when it cannot open the display; asking
    // first turns that into a start failure the caller reports.
    prefer_software_renderer();
    if (!gtk_init_check()) {
        const char* display = std::getenv("WAYLAND_DISPLAY");
        if (!display || !*display) display = std::getenv("DISPLAY");
        return std::unexpected(
            fmt::format("cannot open display: {}", display && *display ? display : "(none set)"));
    }
    return Application(std::make_unique<Application::Impl>(std::move(builder), std::move(context),
                                                           std::move(observer)));
}

}  // namespace qf::shell::gtk
