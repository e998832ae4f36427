#include "net/connection.hpp"

#include "net/header_check.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/error.hpp>

#include <fmt/format.h>

#include <sys/socket.h>

#include <cerrno>

namespace qf::net::detail {

namespace asio = boost::asio;
using boost::system::error_code;

void Connection::close() noexcept {
    error_code ec;
    if (tls) tls->next_layer().close(ec);
    if (plain) plain->close(ec);
    open = false;
}

bool Connection::closed_by_peer() noexcept {
    if (!open) return true;
    auto& s = socket();
    if (!s.is_open()) return true;
    char byte;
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
    return ec.category() == make_error_code(http::error::end_of_stream).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

std::string format_duration(std::chrono::steady_clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    if (ms < 1000) return fmt::format("{} ms", ms);
    if (ms % 1000 == 0) return fmt::format("{} s", ms / 1000);
    return fmt::format("{} s", static_cast<double>(ms) / 1000.0);
}

namespace {

struct Resolution {
    explicit Resolution(const Strand& strand)
        : signal(strand, std::chrono::steady_clock::time_point::max()) {}
    asio::steady_timer signal;
    bool done = false;
    error_code ec;
    Tcp::resolver::results_type results;
};

// getaddrinfo cannot be interrupted; instead of awaiting it, wait on a timer that its
// completion cancels, and leave a late answer behind when the wait itself is cancelled.
asio::awaitable<std::expected<Tcp::resolver::results_type, error_code>> resolve(
    const Strand& strand, const UrlTarget& target) {
    auto state = std::make_shared<Resolution>(strand);
    auto resolver = std::make_shared<Tcp::resolver>(strand);
    auto flags = Tcp::resolver::numeric_service;
    if (target.host_is_ip) flags |= Tcp::resolver::numeric_host;
    resolver->async_resolve(target.host, target.port, flags,
                            [state, resolver](error_code ec, Tcp::resolver::results_type r) {
                                state->ec = ec;
                                state->results = std::move(r);
                                state->done = true;
                                state->signal.cancel();
                            });
    if (!state->done) {
        error_code ignored;
        co_await state->signal.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    if (!state->done) {
        resolver->cancel();
        co_return std::unexpected(error_code(asio::error::operation_aborted));
    }
    if (state->ec) co_return std::unexpected(state->ec);
    co_return std::move(state->results);
}

}  // namespace

asio::awaitable<std::expected<Tcp::resolver::results_type, HttpError>> resolve_target(
    const Strand& strand, const UrlTarget& target) {
    auto endpoints = co_await resolve(strand, target);
    if (!endpoints) {
        co_return std::unexpected(HttpError{
            HttpErrorKind::Connect,
            fmt::format("could not resolve {}: {}", target.host, endpoints.error().message()),
            std::nullopt});
    }
    co_return std::move(*endpoints);
}

asio::awaitable<std::expected<void, HttpError>> connect_socket(
    Tcp::socket& socket, const Tcp::resolver::results_type& endpoints, const UrlTarget& target) {
    error_code ec;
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
                                                                const UrlTarget& target,
                                                                bool no_delay) {
    auto endpoints = co_await resolve_target(conn.strand, target);
    if (!endpoints) co_return std::unexpected(endpoints.error());

    conn.buffer.clear();
    conn.plain.reset();
    conn.tls.reset();
    if (target.tls) {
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
    if (no_delay) conn.socket().set_option(Tcp::no_delay(true), ec);

    if (conn.tls) {
        co_await conn.tls->async_handshake(asio::ssl::stream_base::client,
                                           asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            co_return std::unexpected(tls_handshake_error(ec, conn.tls->native_handle(), target));
    }
    conn.open = true;
    co_return std::expected<void, HttpError>{};
}

}  // namespace qf::net::detail
