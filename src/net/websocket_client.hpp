#pragma once
// WebSocket client (ws:// and wss://) with a bounded set-up and a bounded close.

#include "net/basic_auth.hpp"
#include "net/http_error.hpp"
#include "net/tls_policy.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qf::net {

struct WebSocketOptions {
    TlsPolicy tls = TlsPolicy::system_roots();
    // Sent as Authorization on the upgrade request when set.
    std::optional<BasicAuth> basic_auth;
    // Sent as User-Agent on the upgrade request when set; none otherwise.
    std::optional<std::string> user_agent;
    // Bounds resolving, connecting, the TLS handshake and the opening handshake together; once
    // the connection is open, it bounds the closing handshake that a Close of the peer starts.
    std::chrono::steady_clock::duration setup_timeout = std::chrono::seconds(5);
    // Bounds each `write_text`; a write that runs out of time ends the connection.
    std::chrono::steady_clock::duration write_timeout = std::chrono::seconds(5);
    // Bounds the closing handshake in `close`.
    std::chrono::steady_clock::duration close_timeout = std::chrono::seconds(1);
    // Largest incoming message; a larger one fails the read with TooLarge naming this cap.
    std::size_t message_limit = 16 * 1024 * 1024;
};

class WebSocketClient {
public:
    // Connects to a ws:// or wss:// URL and completes the opening handshake (RFC 6455 checks:
    // status 101, upgrade headers, Sec-WebSocket-Accept). A server that answers the upgrade with
    // another status gives UpgradeRefused with that status; the deadline gives Timeout. A host or
    // credentials too long for their headers give InvalidRequest before anything is sent.
    static boost::asio::awaitable<std::expected<std::unique_ptr<WebSocketClient>, HttpError>>
    connect(boost::asio::any_io_executor executor, std::string url, WebSocketOptions options = {});

    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // The next text message. Binary messages are skipped; pings and the peer's Close are answered
    // as RFC 6455 asks. Empty when the connection has ended: the peer closed it (with a Close
    // message, whatever the closing handshake meets after it, or by closing the connection
    // cleanly), or `close` was called; a closing handshake that outlasts the set-up timeout is
    // ended by closing the socket, an end like any other after a Close. No deadline of its own:
    // cancelling the awaiting coroutine ends the wait with Cancelled and the connection.
    // At most one read at a time; a read and a write may run together.
    boost::asio::awaitable<std::expected<std::optional<std::string>, HttpError>> read_text();

    // Sends one text message and waits until it is written. At most one write at a time.
    boost::asio::awaitable<std::expected<void, HttpError>> write_text(std::string text);

    // Sends a Close message (no code, no reason), ignores the outcome and closes the connection;
    // the peer's answering Close is awaited only within the close timeout. May be called while a
    // read waits (that read then ends empty). Never fails.
    boost::asio::awaitable<void> close();

    struct Impl;

private:
    explicit WebSocketClient(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace qf::net
