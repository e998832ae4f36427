/*
 * Sends HTTP/1.1 requests through a pool of kept-alive connections that all concurrent requests
 * share under one mutex. request checks headers and credentials, then builds one message per
 * redirect hop and hands it to one_hop. one_hop takes an idle or new connection, runs
 * run_on_strand on that connection's strand, and pools the connection again only when the exchange
 * left it reusable. run_on_strand bounds transact by the request's single deadline, while transact
 * opens the connection if needed, writes the request and parses the answer.
 */
#include "net/http_client.hpp"

#include "net/bounded.hpp"
#include "net/connection.hpp"
#include "net/header_check.hpp"
#include "net/redirect.hpp"
#include "net/status.hpp"
#include "net/tls_context.hpp"
#include "net/url_target.hpp"
#include "text/byte_size.hpp"
#include "text/unicode.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/url.hpp>

#include <fmt/format.h>

#include <mutex>

namespace qf::net {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// Idle connections older than this are not trusted to be alive any more.
constexpr auto idle_lifetime = std::chrono::seconds(60);
// Cap on the answer's head (status line and fields), 65536 bytes; a longer head fails as Protocol.
constexpr std::uint32_t header_limit = 64 * 1024;

HttpError error_with(HttpErrorKind kind, std::string detail, std::optional<unsigned> status) {
    return HttpError{kind, std::move(detail), status};
}

// What one exchange on one connection produced.
struct Exchange {
    // Until transact sets it, the result reads as Cancelled with an empty detail; run_on_strand
    // overwrites it on a timeout or cancellation.
    HttpResult result = std::unexpected(HttpError{HttpErrorKind::Cancelled, "", std::nullopt});
    std::optional<unsigned> status;  // set as soon as the head has arrived
    bool reusable = false;           // the connection may serve the next request
    bool stale = false;              // a reused connection failed before any answer byte
};

}  // namespace

struct HttpClient::Impl {
    asio::any_io_executor executor;
    HttpClientOptions options;
    std::shared_ptr<detail::TlsContext> tls;
    std::shared_ptr<detail::NameResolver> resolver;
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<detail::Connection>> idle;

    // Returns the most recently idled live connection with this key, or a new, unopened one on a
    // fresh strand of the executor when none qualifies.
    std::unique_ptr<detail::Connection> take(const std::string& key) {
        std::unique_ptr<detail::Connection> found;
        // Expired and peer-closed connections collect here, so they are destroyed after the lock
        // is released and not while other requests wait on it.
        std::vector<std::unique_ptr<detail::Connection>> dropped;
        {
            std::lock_guard lock(mutex);
            const auto now = Clock::now();
            // Scans from newest to oldest; erase returns the element after the removed one, so the
            // next decrement lands on the element before it.
            for (auto it = idle.end(); it != idle.begin();) {
                --it;
                if ((*it)->key != key) continue;
                auto conn = std::move(*it);
                it = idle.erase(it);
                // A connection idle for more than 60 s, or one whose peer has closed it, is
                // dropped and the scan goes on.
                if (now - conn->idle_since > idle_lifetime || conn->closed_by_peer()) {
                    dropped.push_back(std::move(conn));
                    continue;
                }
                found = std::move(conn);
                break;
            }
        }
        if (!found) {
            found = std::make_unique<detail::Connection>(asio::make_strand(executor), key, tls);
        }
        return found;
    }

    void give_back(std::unique_ptr<detail::Connection> conn) {
        // Declared before the lock, so an evicted connection is destroyed after the mutex is
        // unlocked.
        std::unique_ptr<detail::Connection> dropped;
        std::lock_guard lock(mutex);
        if (options.max_idle_connections == 0) return;
        // A full pool evicts its oldest entry, the front, to make room; with the default of 8, the
        // ninth give_back drops the first.
        if (idle.size() >= options.max_idle_connections) {
            dropped = std::move(idle.front());
            idle.erase(idle.begin());
        }
        conn->idle_since = Clock::now();
        idle.push_back(std::move(conn));
    }

    asio::awaitable<void> transact(detail::Connection& conn, const detail::UrlTarget& target,
                                   const http::request<http::string_body>& message, bool head,
                                   Exchange& out);
    asio::awaitable<Exchange> run_on_strand(detail::Connection& conn,
                                            const detail::UrlTarget& target,
                                            const http::request<http::string_body>& message,
                                            bool head, Clock::time_point deadline,
                                            Clock::duration timeout);
    asio::awaitable<HttpResult> one_hop(const detail::UrlTarget& target,
                                        const http::request<http::string_body>& message, bool head,
                                        Clock::time_point deadline, Clock::duration timeout);
};

asio::awaitable<void> HttpClient::Impl::transact(detail::Connection& conn,
                                                 const detail::UrlTarget& target,
                                                 const http::request<http::string_body>& message,
                                                 bool head, Exchange& out) {
    // Captured before opening, because only a connection that was already open can be marked stale
    // and retried.
    const bool reused = conn.open;
    if (!conn.open) {
        if (auto opened = co_await detail::open_connection(conn, *resolver, target, true);
            !opened) {
            out.result = std::unexpected(opened.error());
            co_return;
        }
    }

    auto exchange = [&](auto& stream) -> asio::awaitable<void> {
        error_code ec;
        co_await http::async_write(stream, message, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            // A failed write on a reused connection is marked stale, so one_hop may send the
            // request again on a new connection.
            out.stale = reused;
            out.result = std::unexpected(error_with(
                HttpErrorKind::Io,
                fmt::format("sending the request to {} failed: {}", target.authority, ec.message()),
                std::nullopt));
            co_return;
        }

        auto parser = std::make_unique<http::response_parser<http::string_body>>();
        for (;;) {
            // The limits are set again on each pass because an interim answer replaces the parser
            // with a fresh one.
            parser->header_limit(header_limit);
            parser->body_limit(options.body_limit);
            // A HEAD answer may declare a Content-Length without sending a body, so body parsing
            // is skipped.
            if (head) parser->skip(true);
            co_await http::async_read_header(stream, conn.buffer, *parser,
                                             asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
            const unsigned status = parser->get().result_int();
            // Interim answers (103 Early Hints and the like) precede the real one.
            if (status >= 100 && status < 200 && status != 101) {
                parser = std::make_unique<http::response_parser<http::string_body>>();
                continue;
            }
            // Recorded before the body is read, so a later failure still reports the status.
            out.status = status;
            co_await http::async_read(stream, conn.buffer, *parser,
                                      asio::redirect_error(asio::use_awaitable, ec));
            break;
        }
        if (ec) {
            // True only when no final head and no byte of the current parser arrived, which is the
            // only case a retry may cover.
            const bool nothing_received = !out.status && !parser->got_some();
            if (ec == http::error::body_limit) {
                // A declared length over the cap is found while the fields are read, after the
                // status line.
                if (!out.status) out.status = parser->get().result_int();
                out.result = std::unexpected(error_with(
                    HttpErrorKind::TooLarge,
                    fmt::format("the answer from {} has a body larger than the limit of {}",
                                target.authority, text::format_size(options.body_limit)),
                    out.status));
            } else if (ec == http::error::header_limit) {
                out.result = std::unexpected(
                    error_with(HttpErrorKind::Protocol,
                               fmt::format("the answer from {} has a head larger than {}",
                                           target.authority, text::format_size(header_limit)),
                               out.status));
            } else if (detail::is_malformed_answer(ec)) {
                out.result = std::unexpected(
                    error_with(HttpErrorKind::Protocol,
                               fmt::format("the answer from {} is not valid HTTP: {}",
                                           target.authority, ec.message()),
                               out.status));
            } else {
                // Only a reused connection that yielded nothing is stale, so a partly received
                // answer is never requested again.
                out.stale = reused && nothing_received;
                out.result = std::unexpected(
                    error_with(HttpErrorKind::Io,
                               nothing_received
                                   ? fmt::format("{} closed the connection without answering ({})",
                                                 target.authority, ec.message())
                                   : fmt::format("receiving the answer from {} failed: {}",
                                                 target.authority, ec.message()),
                               out.status));
            }
            co_return;
        }

        auto& answer = parser->get();
        HttpResponse response;
        response.status = answer.result_int();
        // Fields are copied in the order received, with names as written, so header() finds the
        // first of any duplicates.
        response.headers.reserve(std::distance(answer.begin(), answer.end()));
        for (const auto& field : answer) {
            response.headers.push_back(
                HttpHeader{std::string(field.name_string()), std::string(field.value())});
        }
        response.body = std::move(answer.body());
        // The connection is kept only when the server allows keep-alive and the message was read
        // to its end; otherwise run_on_strand closes it.
        out.reusable = answer.keep_alive() && parser->is_done();
        out.result = std::move(response);
    };

    if (conn.tls) {
        co_await exchange(*conn.tls);
    } else {
        co_await exchange(*conn.plain);
    }
}

asio::awaitable<Exchange> HttpClient::Impl::run_on_strand(
    detail::Connection& conn, const detail::UrlTarget& target,
    const http::request<http::string_body>& message, bool head, Clock::time_point deadline,
    Clock::duration timeout) {
    // Cancellation is reported as state rather than thrown, so run_bounded can return
    // Ending::Cancelled and the error below is built.
    co_await asio::this_coro::throw_if_cancelled(false);
    Exchange out;
    // transact runs bounded by the request's shared deadline; the lambda gives run_bounded a way
    // to break off the connection.
    const auto ending = co_await detail::run_bounded(
        deadline, transact(conn, target, message, head, out), [&conn] { conn.abort(); });
    if (ending == detail::Ending::TimedOut) {
        out.result = std::unexpected(detail::deadline_error(conn.opening, target, timeout,
                                                            "no complete answer from", out.status));
    } else if (ending == detail::Ending::Cancelled) {
        out.result = std::unexpected(error_with(
            HttpErrorKind::Cancelled,
            fmt::format("the request to {} was cancelled", target.authority), out.status));
    }
    // After a timeout or cancellation the connection's state is unknown, so it is never pooled and
    // never retried.
    if (ending != detail::Ending::Finished) {
        out.reusable = false;
        out.stale = false;
    }
    // Any connection not going back to the pool is closed here, on its own strand.
    if (!out.reusable) conn.close();
    co_return out;
}

asio::awaitable<HttpResult> HttpClient::Impl::one_hop(
    const detail::UrlTarget& target, const http::request<http::string_body>& message, bool head,
    Clock::time_point deadline, Clock::duration timeout) {
    const auto key = detail::pool_key(target);
    // A request is sent at most twice, because the retry below requires attempt 0, a reused
    // connection and time left before the deadline.
    for (int attempt = 0;; ++attempt) {
        auto conn = take(key);
        const bool reused = conn->open;
        // All of a connection's I/O runs on its strand; this coroutine resumes with the finished
        // Exchange.
        Exchange out = co_await asio::co_spawn(
            conn->strand, run_on_strand(*conn, target, message, head, deadline, timeout),
            asio::use_awaitable);
        if (out.reusable) give_back(std::move(conn));
        // A kept-alive connection the server dropped meanwhile: the request never reached it.
        if (!out.result && out.stale && reused && attempt == 0 && Clock::now() < deadline) continue;
        co_return std::move(out.result);
    }
}

std::string_view HttpResponse::reason() const noexcept { return reason_phrase(status); }

// A linear scan in the order received, so the first duplicate wins; header("location") also
// matches a field named Location.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const noexcept {
    for (const auto& h : headers) {
        if (text::ascii_iequals(h.name, name)) return std::string_view(h.value);
    }
    return std::nullopt;
}

std::expected<std::shared_ptr<HttpClient>, HttpError> HttpClient::create(
    asio::any_io_executor executor, HttpClientOptions options) {
    auto tls = detail::client_tls_context(options.user_agent, options.tls);
    if (!tls) return std::unexpected(tls.error());
    auto impl = std::make_unique<Impl>();
    impl->executor = std::move(executor);
    impl->options = std::move(options);
    impl->tls = std::move(*tls);
    impl->resolver = detail::NameResolver::of(impl->options.name_lookup);
    // Built with new because the constructor is private; request relies on this shared ownership
    // when it calls shared_from_this.
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

const HttpClientOptions& HttpClient::options() const noexcept { return impl_->options; }

std::size_t HttpClient::idle_connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->idle.size();
}

asio::awaitable<HttpResult> HttpClient::get(std::string url, std::vector<HttpHeader> headers) {
    HttpRequest r;
    r.url = std::move(url);
    r.headers = std::move(headers);
    co_return co_await request(std::move(r));
}

asio::awaitable<HttpResult> HttpClient::post(std::string url, std::string body,
                                             std::vector<HttpHeader> headers) {
    HttpRequest r;
    r.method = http::verb::post;
    r.url = std::move(url);
    r.body = std::move(body);
    r.headers = std::move(headers);
    co_return co_await request(std::move(r));
}

asio::awaitable<HttpResult> HttpClient::request(HttpRequest req) {
    // Keeps the client, and with it the idle pool that one_hop uses, alive across every suspension
    // of this coroutine.
    const auto self = shared_from_this();
    const auto timeout = req.timeout.value_or(impl_->options.timeout);
    // One deadline covers the whole request, shared by all hops and any retry; with a 30 s timeout
    // and a first hop taking 25 s, only 5 s remain for the next hop.
    const auto deadline = Clock::now() + timeout;

    for (const auto& h : req.headers) {
        if (auto ok = detail::check_header(h.name, h.value); !ok)
            co_return std::unexpected(ok.error());
    }

    auto parsed = detail::parse_url_target(req.url, detail::UrlFamily::Http);
    if (!parsed) co_return std::unexpected(parsed.error());
    detail::UrlTarget target = std::move(*parsed);
    boost::urls::url current(req.url);
    // The credentials stay with the host they were given for.
    std::optional<std::string> authorization;
    // An explicit basic_auth takes precedence over user-info in the URL.
    if (const auto& auth = req.basic_auth ? req.basic_auth : target.userinfo) {
        authorization = basic_authorization(auth->user, auth->password);
        if (auto ok = detail::check_header("Authorization", *authorization); !ok)
            co_return std::unexpected(ok.error());
    }
    // The origin the credentials belong to; each later hop compares its own pool key against it.
    const std::string auth_key = detail::pool_key(target);
    auto method = req.method;
    std::string body = std::move(req.body);
    bool dropped_body = false;

    for (unsigned hops = 0;; ++hops) {
        // Checked on every hop because a redirect may change the host.
        if (auto ok = detail::check_header("Host", target.host_header); !ok)
            co_return std::unexpected(ok.error());
        // 11 stands for HTTP/1.1; a fresh message is built for each hop from the current method,
        // target and body.
        http::request<http::string_body> message{method, target.target, 11};
        message.set(http::field::host, target.host_header);
        if (impl_->options.user_agent)
            message.set(http::field::user_agent, *impl_->options.user_agent);
        const bool same_origin = detail::pool_key(target) == auth_key;
        if (authorization && same_origin) message.set(http::field::authorization, *authorization);
        for (const auto& h : req.headers) {
            // The caller's own Authorization header is also withheld from other origins, not only
            // the one built from credentials.
            if (!same_origin && text::ascii_iequals(h.name, "authorization")) continue;
            if (dropped_body && text::ascii_iequals(h.name, "content-type")) continue;
            message.insert(h.name, h.value);
        }
        // A POST with an empty body still gets Content-Length: 0, while a GET without a body gets
        // no Content-Length.
        if (!body.empty() || method == http::verb::post || method == http::verb::put ||
            method == http::verb::patch) {
            message.body() = body;
            message.prepare_payload();
        }

        auto result =
            co_await impl_->one_hop(target, message, method == http::verb::head, deadline, timeout);
        // An error, a policy that does not follow redirects, or a status that is not a redirect
        // ends the request; by default 3xx answers are returned as they are.
        if (!result || !req.redirects.follow_https_only || !detail::is_redirect(result->status)) {
            co_return result;
        }
        const auto location = result->header("location");
        if (!location) co_return result;

        const unsigned status = result->status;
        // follow_redirect judges this hop against the hop count and the limit; its error ends the
        // request.
        if (auto followed = detail::follow_redirect(current, target, *location, hops,
                                                    req.redirects.limit, status);
            !followed)
            co_return std::unexpected(std::move(followed.error()));
        // 303 turns any method except HEAD into GET, while 301 and 302 do so only for POST, and
        // 307 and 308 keep both method and body. A POST answered with 302 goes on as a GET with no
        // body and no Content-Type.
        if (status == 303 ? method != http::verb::head
                          : (status == 301 || status == 302) && method == http::verb::post) {
            method = http::verb::get;
            body.clear();
            dropped_body = true;
        }
    }
}

}  // namespace qf::net
