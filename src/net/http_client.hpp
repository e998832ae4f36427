#pragma once
// HTTP/1.1 client over TCP or TLS: one per peer, shared and reused by concurrent requests.

#include "net/basic_auth.hpp"
#include "net/http_error.hpp"
#include "net/name_lookup.hpp"
#include "net/tls_policy.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/verb.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::net {

inline constexpr std::size_t default_body_limit = 16 * 1024 * 1024;

// The program's own User-Agent, for the peers that are sent one.
inline constexpr std::string_view quillforge_user_agent = "quillforge/0.1.4";

struct HttpClientOptions {
    TlsPolicy tls = TlsPolicy::system_roots();
    // Bounds each whole request: name resolution, connecting, the TLS handshake, sending and
    // receiving the complete answer (and every redirect hop it follows). A request that runs out
    // of time while its host is being looked up fails with "could not resolve {host} within
    // {timeout}", otherwise with "no complete answer from {host}:{port} within {timeout}".
    std::chrono::steady_clock::duration timeout = std::chrono::seconds(30);
    // Sent as User-Agent on every request when set; no User-Agent header otherwise.
    std::optional<std::string> user_agent;
    // Largest response body accepted; a larger one fails with TooLarge naming this cap.
    std::size_t body_limit = default_body_limit;
    // Idle keep-alive connections kept for reuse, over all hosts of this client.
    std::size_t max_idle_connections = 8;
    // How host names are looked up; empty: the system's resolver, shared by the process.
    NameLookup name_lookup;
};

struct HttpHeader {
    std::string name;
    std::string value;
};

// Whether 3xx answers are followed. By default they are returned as they are.
struct RedirectPolicy {
    // Follow redirects from https to https URLs only, at most `limit` of them; a redirect to any
    // other scheme, or one more than the limit, fails with Redirect. Authorization is not carried
    // to another host.
    bool follow_https_only = false;
    unsigned limit = 5;
};

struct HttpRequest {
    boost::beast::http::verb method = boost::beast::http::verb::get;
    // An absolute http:// or https:// URL, used as written (no encoding is added). User-info in
    // it, if any, is sent as basic authentication and never shown in error texts.
    std::string url;
    // Sent in this order after Host and User-Agent; a name or value holding CR, LF or another
    // control character (tab aside), or longer than a field holds (65533 bytes), fails with
    // InvalidRequest. So do a host and credentials too long for their headers.
    std::vector<HttpHeader> headers;
    std::optional<BasicAuth> basic_auth;
    // Sent with Content-Length when not empty, or whenever the method is POST, PUT or PATCH.
    std::string body;
    RedirectPolicy redirects;
    // Replaces the client's timeout for this request.
    std::optional<std::chrono::steady_clock::duration> timeout;
};

struct HttpResponse {
    unsigned status = 0;
    // Header fields as received: names as written by the server, values as raw bytes.
    std::vector<HttpHeader> headers;
    // The body bytes (chunked transfer coding removed; no content coding is undone).
    std::string body;

    // Our own registered phrase for `status` (the server's reason text is ignored).
    std::string_view reason() const noexcept;
    // The value of the first field with this name, compared without regard to ASCII case.
    std::optional<std::string_view> header(std::string_view name) const noexcept;
};

using HttpResult = std::expected<HttpResponse, HttpError>;

class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    // Builds the client and its TLS configuration; sends nothing. Fails with Tls when the
    // policy's trust anchors cannot be loaded.
    static std::expected<std::shared_ptr<HttpClient>, HttpError> create(
        boost::asio::any_io_executor executor, HttpClientOptions options = {});

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends one request and reads the whole answer. Safe to call from several coroutines at the
    // same time: each request uses a connection of its own, taken from the idle ones to the same
    // scheme, host and port when the server kept one alive. A request that finds a reused
    // connection closed by the server before any answer byte is sent again once on a new one.
    // Cancelling the awaiting coroutine ends the request promptly with Cancelled.
    boost::asio::awaitable<HttpResult> request(HttpRequest request);

    // GET with the given extra headers.
    boost::asio::awaitable<HttpResult> get(std::string url, std::vector<HttpHeader> headers = {});

    // POST of `body` with the given extra headers (the caller names its content type there).
    boost::asio::awaitable<HttpResult> post(std::string url, std::string body,
                                            std::vector<HttpHeader> headers = {});

    const HttpClientOptions& options() const noexcept;
    // Idle connections currently kept (for tests and diagnostics).
    std::size_t idle_connections() const;

    struct Impl;

private:
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qf::net
