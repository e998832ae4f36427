/*
 * A WebSocket client over plain TCP or TLS whose whole state lives in a shared Impl, touched only
 * on its strand. connect parses and checks the URL and headers, builds the TLS context and runs
 * setup (resolve, connect, TLS handshake, upgrade) under one setup deadline. read_text, write_text
 * and close each spawn a coroutine onto the strand, and that coroutine holds the Impl by
 * shared_ptr. The `ended` flag is shared by these coroutines: once it is set, reads return no
 * message and writes fail. Dropping the client ends the connection on the strand without a Close
 * message.
 */
#include "net/websocket_client.hpp"

#include "net/bounded.hpp"
#include "net/connection.hpp"
#include "net/header_check.hpp"
#include "net/status.hpp"
#include "net/tls_context.hpp"
#include "net/url_target.hpp"
#include "text/byte_size.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <fmt/format.h>

namespace qf::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace http = boost::beast::http;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

struct WebSocketClient::Impl : std::enable_shared_from_this<WebSocketClient::Impl> {
    Impl(detail::Strand strand, std::shared_ptr<detail::TlsContext> tls, WebSocketOptions options,
         detail::UrlTarget target, std::optional<std::string> authorization)
        : strand(std::move(strand)),
          closing_deadline(this->strand),
          tls(std::move(tls)),
          options(std::move(options)),
          target(std::move(target)),
          authorization(std::move(authorization)) {}

    detail::Strand strand;
    // Bounds the closing handshake that the peer's Close starts inside a read: the stream answers
    // it and waits for the connection to end, a wait of its own that no read deadline covers.
    asio::steady_timer closing_deadline;
    std::shared_ptr<detail::TlsContext> tls;
    WebSocketOptions options;
    detail::UrlTarget target;
    std::optional<std::string> authorization;  // the upgrade request's, checked
    // After setup, exactly one of `wss` and `ws` is engaged, chosen by target.tls; socket() and
    // visit need one of them.
    std::optional<websocket::stream<detail::TlsStream>> wss;
    std::optional<websocket::stream<detail::Tcp::socket>> ws;
    // Set by end() and by close; after that, reads return no message and writes fail with
    // `closed`.
    bool ended = false;
    detail::Opening opening;
    // The peer's Close message has arrived: whatever the closing handshake meets afterwards, the
    // connection has ended normally.
    bool close_received = false;

    detail::Tcp::socket& socket() {
        return wss ? wss->next_layer().next_layer() : ws->next_layer();
    }

    // Closes the TCP socket under whichever stream exists and ignores errors, so it may be called
    // again, or before any stream is built.
    void close_socket() noexcept {
        error_code ec;
        if (wss) wss->next_layer().next_layer().close(ec);
        if (ws) ws->next_layer().close(ec);
    }

    // Nothing more is read or written; a pending operation ends with an error.
    void end() noexcept {
        ended = true;
        // Cancelling the timer makes its handler see an error, so the handler does not close the
        // socket a second time.
        closing_deadline.cancel();
        close_socket();
    }

    // The peer's Close has arrived: the closing handshake gets the set-up deadline, then the
    // connection is closed under it.
    void peer_closed() {
        close_received = true;
        // Re-arming cancels an earlier wait. The handler holds only a weak pointer, so a pending
        // timer does not keep Impl alive, and it closes the socket only when the timer really
        // expired.
        closing_deadline.expires_after(options.setup_timeout);
        closing_deadline.async_wait([weak = weak_from_this()](const error_code& ec) {
            if (auto impl = weak.lock(); impl && !ec) impl->close_socket();
        });
    }

    template <class F>
    auto visit(F&& f) {
        return wss ? f(*wss) : f(*ws);
    }

    // Every I/O failure after setup reads the same way, naming the peer and the error code's
    // message.
    HttpError io_error(const error_code& ec) const {
        return HttpError{HttpErrorKind::Io,
                         fmt::format("the WebSocket connection to {} failed: {}", target.authority,
                                     ec.message()),
                         std::nullopt};
    }

    asio::awaitable<std::expected<void, HttpError>> setup();
};

namespace {

template <class Stream>
void configure(Stream& stream, WebSocketClient::Impl& impl) {
    // Unlimited here: the reader keeps the cap itself.
    stream.read_message_max(0);
    // The decorator copies the authorization and the agent, so it does not depend on Impl while
    // the upgrade request is built.
    stream.set_option(websocket::stream_base::decorator(
        [authorization = impl.authorization,
         agent = impl.options.user_agent](websocket::request_type& request) {
            // The stream's own User-Agent is removed, so with no agent in the options the request
            // carries none.
            request.erase(http::field::user_agent);
            if (agent) request.set(http::field::user_agent, *agent);
            if (authorization) request.set(http::field::authorization, *authorization);
        }));
    // The stream lives inside `impl`, so the callback never outlives it.
    stream.control_callback([&impl](websocket::frame_type kind, beast::string_view) {
        // Only a Close frame starts the closing deadline.
        if (kind == websocket::frame_type::close) impl.peer_closed();
    });
}

}  // namespace

asio::awaitable<std::expected<void, HttpError>> WebSocketClient::Impl::setup() {
    // Goes through the process-wide system resolver, with `opening` shared with the give-up path
    // in run_setup.
    auto endpoints =
        co_await detail::resolve_opening(opening, *detail::NameResolver::system(), target);
    if (!endpoints) co_return std::unexpected(endpoints.error());

    if (target.tls) {
        wss.emplace(strand, tls->context);
        configure(*wss, *this);
        // SNI and the name check must be on the SSL object before the TLS handshake starts.
        if (auto ok = detail::prepare_tls_session(wss->next_layer().native_handle(), *tls, target);
            !ok) {
            co_return std::unexpected(ok.error());
        }
    } else {
        ws.emplace(strand);
        configure(*ws, *this);
    }
    if (auto ok = co_await detail::connect_socket(socket(), *endpoints, target); !ok) {
        co_return std::unexpected(ok.error());
    }

    error_code ec;
    if (wss) {
        // TLS comes first; the upgrade below then runs over the encrypted stream.
        co_await wss->next_layer().async_handshake(asio::ssl::stream_base::client,
                                                   asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            co_return std::unexpected(
                detail::tls_handshake_error(ec, wss->next_layer().native_handle(), target));
        }
    }

    websocket::response_type response;
    co_await visit([&](auto& s) {
        // The upgrade request names the URL's host_header and request target.
        return s.async_handshake(response, target.host_header, target.target,
                                 asio::redirect_error(asio::use_awaitable, ec));
    });
    // The server answered the upgrade with some other HTTP status, which is kept in the error.
    if (ec == websocket::error::upgrade_declined) {
        const unsigned status = response.result_int();
        co_return std::unexpected(
            HttpError{HttpErrorKind::UpgradeRefused,
                      fmt::format("{} refused the WebSocket upgrade with HTTP {}", target.authority,
                                  status_text(status)),
                      status});
    }
    if (ec) {
        // Errors of Beast's WebSocket or HTTP categories are protocol errors, except an end of
        // stream, which counts as I/O like socket errors do.
        const bool protocol =
            ec.category() == make_error_code(websocket::error::closed).category() ||
            ec.category() == make_error_code(http::error::end_of_stream).category();
        co_return std::unexpected(
            HttpError{protocol && ec != http::error::end_of_stream ? HttpErrorKind::Protocol
                                                                   : HttpErrorKind::Io,
                      fmt::format("the WebSocket handshake with {} failed: {}", target.authority,
                                  ec.message()),
                      std::nullopt});
    }
    co_return std::expected<void, HttpError>{};
}

namespace {

using Impl = WebSocketClient::Impl;

asio::awaitable<std::expected<void, HttpError>> run_setup(std::shared_ptr<Impl> impl,
                                                          Clock::time_point deadline) {
    // Cancellation is reported through run_bounded's Ending rather than as an exception.
    co_await asio::this_coro::throw_if_cancelled(false);
    std::expected<void, HttpError> result;
    auto op = [](Impl& impl, std::expected<void, HttpError>& result) -> asio::awaitable<void> {
        result = co_await impl.setup();
    };
    const auto ending = co_await detail::run_bounded(deadline, op(*impl, result), [&impl] {
        impl->opening.give_up([&impl] { impl->close_socket(); });
    });
    // Whatever setup wrote is replaced here when the deadline passed or the caller cancelled.
    if (ending == detail::Ending::TimedOut) {
        result = std::unexpected(detail::deadline_error(impl->opening, impl->target,
                                                        impl->options.setup_timeout,
                                                        "no WebSocket connection to"));
    } else if (ending == detail::Ending::Cancelled) {
        result = std::unexpected(HttpError{
            HttpErrorKind::Cancelled,
            fmt::format("the WebSocket connection to {} was cancelled", impl->target.authority),
            std::nullopt});
    }
    // Any failure closes the socket, so a half-set-up connection does not stay open.
    if (!result) impl->close_socket();
    co_return result;
}

asio::awaitable<std::expected<std::optional<std::string>, HttpError>> run_read(
    std::shared_ptr<Impl> impl) {
    co_await asio::this_coro::throw_if_cancelled(false);
    beast::flat_buffer buffer;
    for (;;) {
        // Once the connection has ended, each further read returns no message at once.
        if (impl->ended) co_return std::nullopt;
        error_code ec;
        bool text = false;
        bool too_large = false;
        // The cap is kept here rather than by the stream, which would answer an oversized message
        // by closing on its own and report how that went instead.
        auto op = [](Impl& impl, beast::flat_buffer& buffer, error_code& ec, bool& text,
                     bool& too_large) -> asio::awaitable<void> {
            const std::size_t limit = impl.options.message_limit;
            for (;;) {
                // Reading at most one byte past the limit is enough to see an oversized message.
                // With a limit of 100 and 60 bytes held, room is 41, and a full read leaves 101
                // bytes, which is over the limit. Each read is also capped at 64 KiB.
                const std::size_t room = limit + 1 - buffer.size();
                co_await impl.visit([&](auto& s) {
                    return s.async_read_some(buffer, std::min<std::size_t>(room, 64 * 1024),
                                             asio::redirect_error(asio::use_awaitable, ec));
                });
                if (ec) co_return;
                if (buffer.size() > limit) {
                    too_large = true;
                    co_return;
                }
                // A message may span several frames; the loop ends only when its last frame is in.
                if (impl.visit([](auto& s) { return s.is_message_done(); })) break;
            }
            text = impl.visit([](auto& s) { return s.got_text(); });
        };
        // Cleared on each turn, so a skipped binary message leaves nothing behind.
        buffer.clear();
        // No deadline: a read waits for the peer as long as the caller does.
        const auto ending = co_await detail::run_bounded(Clock::time_point::max(),
                                                         op(*impl, buffer, ec, text, too_large),
                                                         [&impl] { impl->close_socket(); });
        if (ending == detail::Ending::Cancelled) {
            // A cancelled read may leave the stream in the middle of a message, so the connection
            // is ended; later reads return no message.
            impl->end();
            co_return std::unexpected(
                HttpError{HttpErrorKind::Cancelled,
                          fmt::format("reading from the WebSocket connection to {} was cancelled",
                                      impl->target.authority),
                          std::nullopt});
        }
        if (too_large) {
            // The oversized message has been read only in part, so the connection cannot go on and
            // is ended.
            impl->end();
            co_return std::unexpected(HttpError{
                HttpErrorKind::TooLarge,
                fmt::format("a message from {} is larger than the limit of {}",
                            impl->target.authority, text::format_size(impl->options.message_limit)),
                std::nullopt});
        }
        if (!ec) {
            if (!text) continue;  // binary messages carry nothing for us
            // The message is copied out as a string; the buffer is reused for the next read.
            co_return beast::buffers_to_string(buffer.data());
        }
        // Taken before end(), which sets `ended` itself.
        const bool was_ended = impl->ended;
        impl->end();
        // The peer's Close (also when the peer then resets the connection before the closing
        // handshake is through), a clean end of the connection, or our own close: the socket has
        // ended. A TLS peer that closes the connection without close_notify (a client that quits)
        // ends it too; messages are framed, so no partial message is ever handed out.
        if (was_ended || impl->close_received || ec == websocket::error::closed ||
            ec == asio::error::eof || ec == asio::ssl::error::stream_truncated ||
            ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) {
            co_return std::nullopt;
        }
        co_return std::unexpected(impl->io_error(ec));
    }
}

asio::awaitable<std::expected<void, HttpError>> run_write(std::shared_ptr<Impl> impl,
                                                          std::string text) {
    co_await asio::this_coro::throw_if_cancelled(false);
    if (impl->ended) {
        // A write after the end reports the WebSocket `closed` error as I/O.
        co_return std::unexpected(impl->io_error(make_error_code(websocket::error::closed)));
    }
    error_code ec;
    auto op = [](Impl& impl, const std::string& text, error_code& ec) -> asio::awaitable<void> {
        // Each message goes out as a text frame.
        impl.visit([](auto& s) { s.text(true); });
        co_await impl.visit([&](auto& s) {
            return s.async_write(asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
        });
    };
    // Each write gets its own write_timeout, counted from now.
    const auto ending =
        co_await detail::run_bounded(Clock::now() + impl->options.write_timeout,
                                     op(*impl, text, ec), [&impl] { impl->close_socket(); });
    // A timed-out or cancelled write may have sent part of a frame, so the connection is ended.
    if (ending != detail::Ending::Finished) {
        impl->end();
        const bool timed_out = ending == detail::Ending::TimedOut;
        co_return std::unexpected(HttpError{
            timed_out ? HttpErrorKind::Timeout : HttpErrorKind::Cancelled,
            timed_out
                ? fmt::format("a message to {} could not be sent within {}", impl->target.authority,
                              detail::format_duration(impl->options.write_timeout))
                : fmt::format("sending to {} was cancelled", impl->target.authority),
            std::nullopt});
    }
    if (ec) {
        // A failed write ends the connection too; later reads return no message.
        impl->end();
        co_return std::unexpected(impl->io_error(ec));
    }
    co_return std::expected<void, HttpError>{};
}

asio::awaitable<void> run_close(std::shared_ptr<Impl> impl) {
    co_await asio::this_coro::throw_if_cancelled(false);
    // Marks the end first, so a second close does not send another Close; only a connection that
    // was still open starts the closing handshake.
    const bool already = impl->ended;
    impl->ended = true;
    if (!already && impl->socket().is_open()) {
        auto op = [](Impl& impl) -> asio::awaitable<void> {
            error_code ignored;
            co_await impl.visit([&](auto& s) {
                // Sends a Close with no status code and waits for the peer's, bounded by
                // close_timeout; any error of this handshake is ignored.
                return s.async_close(websocket::close_reason(websocket::close_code::none),
                                     asio::redirect_error(asio::use_awaitable, ignored));
            });
        };
        co_await detail::run_bounded(Clock::now() + impl->options.close_timeout, op(*impl),
                                     [&impl] { impl->close_socket(); });
    }
    // Whatever the handshake did, the socket is closed afterwards.
    impl->end();
}

}  // namespace

// The coroutines below are free functions taking their state as parameters: parameters live in
// the coroutine frame, while the captures of a temporary lambda would not outlive the call.
asio::awaitable<std::expected<std::unique_ptr<WebSocketClient>, HttpError>>
WebSocketClient::connect(asio::any_io_executor executor, std::string url,
                         WebSocketOptions options) {
    // Everything that can be checked is checked before any connection is made.
    auto target = detail::parse_url_target(url, detail::UrlFamily::WebSocket);
    if (!target) co_return std::unexpected(target.error());
    // The Host value, and any Authorization header, must pass check_header before they go into the
    // upgrade request.
    if (auto ok = detail::check_header("Host", target->host_header); !ok)
        co_return std::unexpected(ok.error());
    std::optional<std::string> authorization;
    if (options.basic_auth) {
        authorization = basic_authorization(options.basic_auth->user, options.basic_auth->password);
        if (auto ok = detail::check_header("Authorization", *authorization); !ok)
            co_return std::unexpected(ok.error());
    }
    // Built for both schemes, so a broken configuration shows whatever the URL.
    auto tls = detail::client_tls_context(options.user_agent, options.tls);
    if (!tls) co_return std::unexpected(tls.error());

    // One deadline covers the whole set-up: resolving, connecting, TLS and the upgrade share
    // setup_timeout.
    const auto deadline = Clock::now() + options.setup_timeout;
    auto impl =
        std::make_shared<Impl>(asio::make_strand(executor), std::move(*tls), std::move(options),
                               std::move(*target), std::move(authorization));
    // Setup runs on the same strand that every later operation uses.
    auto outcome =
        co_await asio::co_spawn(impl->strand, run_setup(impl, deadline), asio::use_awaitable);
    if (!outcome) co_return std::unexpected(outcome.error());
    co_return std::unique_ptr<WebSocketClient>(new WebSocketClient(std::move(impl)));
}

WebSocketClient::WebSocketClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The lambda holds its own shared_ptr, so Impl outlives the client until end() has run on the
// strand; pending operations then end with an error.
WebSocketClient::~WebSocketClient() {
    // Dropped without `close`: end the connection without a Close message.
    asio::dispatch(impl_->strand, [impl = impl_] { impl->end(); });
}

asio::awaitable<std::expected<std::optional<std::string>, HttpError>> WebSocketClient::read_text() {
    // Spawned onto the strand, so it never runs at the same time as writes, close or the closing
    // timer.
    co_return co_await asio::co_spawn(impl_->strand, run_read(impl_), asio::use_awaitable);
}

asio::awaitable<std::expected<void, HttpError>> WebSocketClient::write_text(std::string text) {
    co_return co_await asio::co_spawn(impl_->strand, run_write(impl_, std::move(text)),
                                      asio::use_awaitable);
}

// Once this completes, the Close handshake is done or timed out and the socket is closed.
asio::awaitable<void> WebSocketClient::close() {
    co_await asio::co_spawn(impl_->strand, run_close(impl_), asio::use_awaitable);
}

}  // namespace qf::net
