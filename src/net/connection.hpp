#pragma once
// Internal: one TCP or TLS connection of a client, and the steps that open it.

#include "net/http_error.hpp"
#include "net/name_resolver.hpp"
#include "net/tls_context.hpp"
#include "net/url_target.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qf::net::detail {

using Strand = boost::asio::strand<boost::asio::any_io_executor>;
using Tcp = boost::asio::ip::tcp;
using TlsStream = boost::asio::ssl::stream<Tcp::socket>;

// How far the opening of a connection has come, as the deadline that cuts it short sees it.
struct Opening {
    // Set while the host is looked up (and left set when that fails or is cut short), so a
    // deadline that passes then can say so.
    bool resolving = false;
    // Set when the opening is given up: before the socket exists there is nothing to close, so
    // no step after the look-up may start.
    bool given_up = false;

    // Gives the opening up (a deadline, a cancellation): marks it, then `close`s the socket, if
    // one exists, so that a pending step ends with an error.
    template <class Close>
    void give_up(Close close) noexcept {
        given_up = true;
        close();
    }
};

// Every operation on a connection runs on its strand.
struct Connection {
    Connection(Strand strand, std::string key, std::shared_ptr<TlsContext> tls)
        : strand(std::move(strand)), key(std::move(key)), tls_context(std::move(tls)) {}

    Strand strand;
    std::string key;
    std::shared_ptr<TlsContext> tls_context;
    std::optional<Tcp::socket> plain;
    std::optional<TlsStream> tls;
    boost::beast::flat_buffer buffer;
    bool open = false;
    Opening opening;
    std::chrono::steady_clock::time_point idle_since{};

    Tcp::socket& socket() { return tls ? tls->next_layer() : *plain; }
    // Closes the socket; a pending operation on it ends with an error.
    void close() noexcept;
    // Gives the connection up (a deadline, a cancellation): closes it, and stops an opening that
    // is still looking its host up.
    void abort() noexcept;
    // For an idle connection: whether the peer has closed it (or sent something unasked).
    bool closed_by_peer() noexcept;
};

// Checks the User-Agent a client was given and builds the TLS context of its policy.
std::expected<std::shared_ptr<TlsContext>, HttpError> client_tls_context(
    const std::optional<std::string>& user_agent, const TlsPolicy& policy);

// Whether reading an answer failed on what the peer sent (not valid HTTP), not on the
// connection or on an answer cut short.
bool is_malformed_answer(const boost::system::error_code& ec);

// A text for a duration: "5 s", "1.5 s" or "250 ms".
std::string format_duration(std::chrono::steady_clock::duration d);

// The endpoints of the target for a connection being opened: made directly for an address,
// looked up on `resolver` for a name (through a cancellable wait, so a deadline is not held up
// by a slow name server), with `opening` marked meanwhile. An opening given up meanwhile fails;
// whoever gave it up reports the error (its deadline's or its cancellation's).
boost::asio::awaitable<std::expected<Endpoints, HttpError>> resolve_opening(
    Opening& opening, NameResolver& resolver, const UrlTarget& target);

// The Timeout error of a deadline that passed while `target` was being reached: "could not
// resolve {host} within {}" when it passed during the name look-up of `opening`, otherwise
// "{lead} {authority} within {}".
HttpError deadline_error(const Opening& opening, const UrlTarget& target,
                         std::chrono::steady_clock::duration timeout, std::string_view lead,
                         std::optional<unsigned> status = std::nullopt);

// Connects the socket to the first endpoint that accepts.
boost::asio::awaitable<std::expected<void, HttpError>> connect_socket(Tcp::socket& socket,
                                                                      const Endpoints& endpoints,
                                                                      const UrlTarget& target);

// Resolves, connects and, for TLS, performs the handshake.
boost::asio::awaitable<std::expected<void, HttpError>> open_connection(Connection& conn,
                                                                       NameResolver& resolver,
                                                                       const UrlTarget& target,
                                                                       bool no_delay);

}  // namespace qf::net::detail
