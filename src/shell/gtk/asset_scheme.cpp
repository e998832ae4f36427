/*
 * Serves the embedded page files over the custom URI scheme. serve refuses URIs outside the app
 * origin, turns the request path into an asset key, looks the file up and decompresses it. It then
 * answers through respond, which sets the status, content type and content security policy header.
 * register_asset_scheme installs serve with the AssetScheme as user data and marks the scheme
 * secure.
 */
#include "shell/gtk/asset_scheme.hpp"

#include <libsoup/soup.h>

namespace qf::shell::gtk {

namespace {

// Gives the value of one hex digit in either case, or -1 so that a percent escape with a bad digit
// is refused.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void respond(WebKitURISchemeRequest* request, const AssetScheme& scheme, int status,
             const char* reason, std::string_view content_type, std::string body) {
    auto* bytes = g_bytes_new(body.data(), body.size());
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", scheme.csp.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& scheme = *static_cast<const AssetScheme*>(data);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_app_uri(uri)) {
        respond(request, scheme, 404, "Not Found", "text/plain", "not found");
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string key = asset_key_for_path(path ? path : "");
    // An empty key (a path that cannot name a file) skips the lookup and gets the same 404 as a
    // missing file.
    const auto* file = key.empty() ? nullptr : scheme.assets.find(key);
    if (!file) {
        respond(request, scheme, 404, "Not Found", "text/plain", "not found");
        return;
    }
    auto plain = config::decompress(*file);
    if (!plain) {
        // The decompression error text becomes the body of the 500 answer.
        respond(request, scheme, 500, "Internal Server Error", "text/plain", plain.error());
        return;
    }
    respond(request, scheme, 200, "OK", config::content_type_for(key), std::move(*plain));
}

}  // namespace

bool is_app_uri(std::string_view uri) noexcept { return uri.starts_with(app_origin); }

std::string asset_key_for_path(std::string_view path) {
    // WebKit hands the path without query or fragment; cut them anyway in case it does not.
    if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) {
        path = path.substr(0, cut);
    }
    // An empty path or the bare root maps to the index page.
    if (path.empty() || path == "/") return "/index.html";
    // A path that does not start with a slash names no asset.
    if (path.front() != '/') return {};
    std::string key;
    key.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            // A '%' needs two more characters. In "/a%2" the '%' is at index 2, and 2 + 2 = 4 is
            // not below the size 4, so no key comes back.
            if (i + 2 >= path.size()) return {};
            int hi = hex_value(path[i + 1]);
            int lo = hex_value(path[i + 2]);
            if (hi < 0 || lo < 0) return {};
            // For example, "%2F" gives 2*16 + 15 = 47, a '/', which stays in the key as a literal
            // character.
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // A NUL, whether literal or decoded, ends with no key.
        if (c == '\0') return {};
        key.push_back(c);
    }
    return key;
}

void register_asset_scheme(WebKitWebContext* context, const AssetScheme* scheme) {
    // The scheme is handed over as user data with no destroy function, so WebKit never frees it.
    // serve only reads it through a const pointer.
    webkit_web_context_register_uri_scheme(context, std::string(app_scheme).c_str(), serve,
                                           const_cast<AssetScheme*>(scheme), nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security,
                                                          std::string(app_scheme).c_str());
}

}  // namespace qf::shell::gtk
