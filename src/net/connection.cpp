/*
 * Opens and tears down a client connection. resolve_opening looks the host up. open_connection
 * then builds a plain or TLS stream on the connection's strand, connects it and, for TLS, runs the
 * handshake. It marks the connection open only after every step succeeds. The Opening record is
 * shared with abort, which a deadline or cancellation may call while a step is pending. During the
 * look-up abort only sets given_up, which resolve_opening checks once the look-up returns; later
 * it closes the socket so the pending step fails. The helpers turn errors and durations into the
 * text of an HttpError.
 */
#include "net/connection.hpp"

#include "net/header_check.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/error.hpp>

#include <fmt/format.h>

#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

namespace qf::net::detail {

namespace asio = boost::asio;
using boost::system::error_code;

void Connection::close() noexcept {
    error_code ec;
    // Only the TCP layer is closed, with no TLS shutdown. Errors from closing are discarded.
    if (tls) tls->next_layer().close(ec);
    if (plain) plain->close(ec);
    open = false;
}

void Connection::abort() noexcept {
    opening.give_up([this] { close(); });
}

bool Connection::closed_by_peer() noexcept {
    if (!open) return true;
    auto& s = socket();
    if (!s.is_open()) return true;
    char byte;
    // Peeks one byte without blocking or consuming it. A result of 0 means the peer shut down.
    // EAGAIN or EWOULDBLOCK means nothing is waiting, so the connection still counts as usable.
    // Any other failure counts as closed.
    const auto n = ::recv(s.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    // TLS may carry session tickets after the handshake; plain HTTP sends nothing unasked.
    return !tls;
}

std::expected<std::shared_ptr<TlsContext>, HttpError> client_tls_context(
    const std::optional<std::string>& user_agent, const TlsPolicy& policy) {
    if (user_agent) {
        if (auto ok = check_header("User-Agent", *user_agent); !ok)
            return std::unexpected(ok.error());
    }
    return make_tls_context(policy);
}

bool is_malformed_answer(const error_code& ec) {
    namespace http = boost::beast::http;
    // Errors of Beast's HTTP category count as malformed, except end_of_stream and
    // partial_message, which mean the answer was cut short. Socket and TLS errors belong to other
    // categories.
    return ec.category() == make_error_code(http::error::end_of_stream).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

std::string format_duration(std::chrono::steady_clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    // Examples: 250 ms gives "250 ms", 5000 ms gives "5 s", 1500 ms gives "1.5 s". Durations below
    // a millisecond truncate to "0 ms".
    if (ms < 1000) return fmt::format("{} ms", ms);
    if (ms % 1000 == 0) return fmt::format("{} s", ms / 1000);
    return fmt::format("{} s", static_cast<double>(ms) / 1000.0);
}

namespace {

// The endpoints of the target: made directly for an address, looked up on `resolver` for a name.
asio::awaitable<std::expected<Endpoints, HttpError>> resolve_target(NameResolver& resolver,
                                                                    const UrlTarget& target) {
    std::uint16_t port = 0;
    std::from_chars(target.port.data(), target.port.data() + target.port.size(), port);
    // An address literal that make_address rejects falls through to the resolver.
    if (target.host_is_ip) {
        error_code ec;
        const auto address = asio::ip::make_address(target.host, ec);
        if (!ec) co_return Endpoints{Tcp::endpoint(address, port)};
    }
    auto endpoints = co_await resolver.resolve(target.host, target.port);
    if (!endpoints) {
        co_return std::unexpected(HttpError{
            HttpErrorKind::Connect,
            fmt::format("could not resolve {}: {}", target.host, endpoints.error().message()),
            std::nullopt});
    }
    co_return std::move(*endpoints);
}

}  // namespace

asio::awaitable<std::expected<Endpoints, HttpError>> resolve_opening(Opening& opening,
                                                                     NameResolver& resolver,
                                                                     const UrlTarget& target) {
    // Left set when the look-up fails, so a deadline that struck during it is reported as a
    // resolve timeout.
    opening.resolving = true;
    auto endpoints = co_await resolve_target(resolver, target);
    // No text of its own: the deadline or the cancellation that gave the opening up has one.
    if (endpoints && opening.given_up)
        endpoints = std::unexpected(HttpError{HttpErrorKind::Cancelled, {}, std::nullopt});
    if (endpoints) opening.resolving = false;
    co_return endpoints;
}

HttpError deadline_error(const Opening& opening, const UrlTarget& target,
                         std::chrono::steady_clock::duration timeout, std::string_view lead,
                         std::optional<unsigned> status) {
    if (opening.resolving) {
        return HttpError{
            HttpErrorKind::Timeout,
            fmt::format("could not resolve {} within {}", target.host, format_duration(timeout)),
            std::nullopt};
    }
    return HttpError{
        HttpErrorKind::Timeout,
        fmt::format("{} {} within {}", lead, target.authority, format_duration(timeout)), status};
}

asio::awaitable<std::expected<void, HttpError>> connect_socket(Tcp::socket& socket,
                                                               const Endpoints& endpoints,
                                                               const UrlTarget& target) {
    error_code ec;
    // async_connect tries the endpoints in order and stops at the first that accepts.
    co_await asio::async_connect(socket, endpoints, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        co_return std::unexpected(
            HttpError{HttpErrorKind::Connect,
                      fmt::format("could not connect to {}: {}", target.authority, ec.message()),
                      std::nullopt});
    }
    co_return std::expected<void, HttpError>{};
}

asio::awaitable<std::expected<void, HttpError>> open_connection(Connection& conn,
                                                                NameResolver& resolver,
                                                                const UrlTarget& target,
                                                                bool no_delay) {
    auto endpoints = co_await resolve_opening(conn.opening, resolver, target);
    if (!endpoints) co_return std::unexpected(endpoints.error());

    // Drops any leftover read buffer and earlier stream, so the new stream starts empty.
    conn.buffer.clear();
    conn.plain.reset();
    conn.tls.reset();
    if (target.tls) {
        // TLS session settings for the target are applied before the socket connects, so a failure
        // there costs no connection attempt.
        conn.tls.emplace(conn.strand, conn.tls_context->context);
        if (auto ok = prepare_tls_session(conn.tls->native_handle(), *conn.tls_context, target);
            !ok) {
            co_return std::unexpected(ok.error());
        }
    } else {
        conn.plain.emplace(conn.strand);
    }

    if (auto ok = co_await connect_socket(conn.socket(), *endpoints, target); !ok) {
        co_return std::unexpected(ok.error());
    }
    error_code ec;
    // A failure to set TCP_NODELAY is ignored, and the connection goes on without it.
    if (no_delay) conn.socket().set_option(Tcp::no_delay(true), ec);

    if (conn.tls) {
        co_await conn.tls->async_handshake(asio::ssl::stream_base::client,
                                           asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            co_return std::unexpected(tls_handshake_error(ec, conn.tls->native_handle(), target));
    }
    // Set only after the handshake, so closed_by_peer treats a connection that never finished
    // opening as closed.
    conn.open = true;
    co_return std::expected<void, HttpError>{};
}

}  // namespace qf::net::detail
