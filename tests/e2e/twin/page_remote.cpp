/*
 * Implements the remote's line protocol. from_environment builds the remote only when
 * QUILLFORGE_E2E_REMOTE is exactly "1". view_created points each view's network session at the
 * proxy. page_loaded, on the first load only, announces readiness and starts watching standard
 * input on the main loop. Each input line passes through on_input to handle, which parses it and
 * passes eval or snapshot requests to WebKit's asynchronous calls. Their callbacks each write one
 * reply line through write_reply, and a heap-allocated Pending carries the request's id, and a
 * snapshot's file, through to that callback.
 */
#include "page_remote.hpp"

#include <cstdio>
#include <cstdlib>

#include <boost/json/parse.hpp>

#include "json/writer.hpp"
#include "webkit_results.hpp"

namespace qf::e2e {

namespace {

// Flushing after every line lets a reader on a pipe see each reply at once rather than when the
// buffer fills.
void write_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One request in flight: the id it answers under.
struct Pending {
    std::int64_t id;
    // Only snapshot requests set this; evaluations leave it empty.
    std::string file;
};

}  // namespace

// With ok the text goes in raw and must already be valid JSON; otherwise it is written as a
// string, so write_reply(3, false, "unknown request") yields {"id":3,"err":"unknown request"}.
void write_reply(std::int64_t id, bool ok, std::string_view json_or_text) {
    json::Writer w;
    json::Object o(w);
    o.key("id").i64(id);
    if (ok) {
        o.key("ok").raw(json_or_text);
    } else {
        o.key("err").string(json_or_text);
    }
    o.end();
    write_line(std::move(w).take());
}

std::shared_ptr<PageRemote> PageRemote::from_environment() {
    const char* wanted = std::getenv("QUILLFORGE_E2E_REMOTE");
    // Any other value, such as "0" or "true", leaves the remote off.
    if (!wanted || std::string_view(wanted) != "1") return nullptr;
    auto remote = std::make_shared<PageRemote>();
    // Without this variable proxy_ stays empty, and view_created then leaves each session's proxy
    // settings untouched.
    if (const char* proxy = std::getenv("QUILLFORGE_E2E_PROXY")) remote->proxy_ = proxy;
    return remote;
}

void PageRemote::view_created(WebKitWebView* view) {
    if (proxy_.empty()) return;
    WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
    // Loopback hosts bypass the proxy; the list ends with nullptr as WebKit expects.
    const char* direct[] = {"127.0.0.1", "localhost", nullptr};
    WebKitNetworkProxySettings* settings =
        webkit_network_proxy_settings_new(proxy_.c_str(), direct);
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
    // TLS errors are ignored for the whole session, so the proxy's own certificates are accepted.
    webkit_network_session_set_tls_errors_policy(session, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
}

void PageRemote::page_loaded(WebKitWebView* view) {
    if (view_) return;  // later loads keep the same view
    view_ = view;
    write_line(R"({"loaded":true})");
    // Descriptor 0 is standard input; the view_ check above means only one watch is ever added,
    // even if the page loads again.
    input_ = g_io_channel_unix_new(0);
    g_io_add_watch(input_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                   &PageRemote::on_input, this);
}

gboolean PageRemote::on_input(GIOChannel* channel, GIOCondition condition, gpointer self) {
    auto* remote = static_cast<PageRemote*>(self);
    if (condition & G_IO_IN) {
        gchar* line = nullptr;
        gsize length = 0;
        GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
        if (status == G_IO_STATUS_NORMAL && line) remote->handle(std::string_view(line, length));
        g_free(line);
        // NORMAL and AGAIN keep the watch; end of file or an error falls through and removes it.
        if (status == G_IO_STATUS_NORMAL || status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
    }
    // The end of the input ends the remote control, not the program.
    return G_SOURCE_REMOVE;
}

void PageRemote::handle(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) return;
    boost::system::error_code ec;
    auto value = boost::json::parse(line, ec);
    // Each step yields null on failure, so bad JSON, a non-object such as "[1]", or an id like 1.5
    // all reach one error reply with id -1.
    const auto* request = ec ? nullptr : value.if_object();
    const auto* id = request ? request->if_contains("id") : nullptr;
    if (!id || !id->is_int64()) {
        write_reply(-1, false, "a request is an object with a numeric id");
        return;
    }
    // eval is tested first, so a request carrying both eval and snapshot is only evaluated.
    if (const auto* body = request->if_contains("eval"); body && body->is_string()) {
        evaluate(id->as_int64(), std::string(body->as_string()));
    } else if (const auto* file = request->if_contains("snapshot"); file && file->is_string()) {
        snapshot(id->as_int64(), std::string(file->as_string()));
    } else {
        write_reply(id->as_int64(), false, "unknown request");
    }
}

void PageRemote::evaluate(std::int64_t id, const std::string& body) {
    // Wrapping the body in an async function lets it use await and return; undefined becomes null
    // so the reply always holds valid JSON, e.g. "return 1 + 1" gives {"id":N,"ok":2}.
    const std::string wrapped =
        "const result = await (async () => {\n" + body +
        "\n})();\nreturn JSON.stringify(result === undefined ? null : result);";
    webkit_web_view_call_async_javascript_function(
        view_, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back ownership of the Pending allocated below, so it is freed whichever way
            // the call ended.
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            if (auto text = finish_script(source, result)) {
                write_reply(pending->id, true, *text);
            } else {
                write_reply(pending->id, false, text.error());
            }
        },
        new Pending{id, {}});
}

void PageRemote::snapshot(std::int64_t id, const std::string& file) {
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            if (auto saved = finish_snapshot(source, result, pending->file)) {
                // The ok value is the JSON literal true; the saved file is not described further.
                write_reply(pending->id, true, "true");
            } else {
                write_reply(pending->id, false, saved.error());
            }
        },
        new Pending{id, file});
}

}  // namespace qf::e2e
