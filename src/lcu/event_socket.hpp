#pragma once
// The League client's event WebSocket, subscribed to the champion select session topic.
//
//   auto socket = co_await connect_event_socket(executor, lockfile);
//   while (auto frame = co_await next_event_frame(*socket)) { ... }   // see the result type
//   co_await close_event_socket(std::move(*socket));

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "json/read_error.hpp"
#include "lcu/error.hpp"
#include "lcu/lockfile.hpp"

namespace qf::net {
class WebSocketClient;
}

namespace qf::lcu {

inline constexpr std::string_view champ_select_topic = "OnJsonApiEvent_lol-champ-select_v1_session";

struct LcuEventFrame {
    std::string uri;          // empty when the event carries none
    std::string event_type;   // empty when absent
    boost::json::value data;  // null when absent
};

// One subscribed connection; releasing it without close_event_socket drops the connection
// without a Close message.
class EventSocket {
public:
    explicit EventSocket(std::unique_ptr<net::WebSocketClient> client);
    EventSocket(EventSocket&&) noexcept;
    EventSocket& operator=(EventSocket&&) noexcept;
    ~EventSocket();

    net::WebSocketClient& client() { return *client_; }
    bool ended() const noexcept { return ended_; }
    void mark_ended() noexcept { ended_ = true; }

private:
    std::unique_ptr<net::WebSocketClient> client_;
    bool ended_ = false;
};

struct EventSocketOptions {
    // Bounds connecting, TLS, the opening handshake and the subscription together.
    std::chrono::steady_clock::duration setup_timeout = std::chrono::seconds(5);
    // Bounds sending our Close message.
    std::chrono::steady_clock::duration close_timeout = std::chrono::seconds(1);
};

// "ws" when the lockfile's protocol is "http" in any case, else "wss".
std::string_view lcu_socket_scheme(std::string_view protocol) noexcept;

// Connects to 127.0.0.1 at the lockfile's port with basic authentication as "riot", checks the
// peer against the League client's root (or QUILLFORGE_LOCAL_CA) and subscribes to the
// champion select topic. Failures are SocketFailed.
boost::asio::awaitable<std::expected<EventSocket, LcuError>> connect_event_socket(
    boost::asio::any_io_executor executor, const Lockfile& lockfile,
    EventSocketOptions options = {});

// Sends [5,"<topic>"] and waits until it is written (within `deadline`).
boost::asio::awaitable<std::expected<void, LcuError>> subscribe_topic(
    EventSocket& socket, std::string_view topic,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The next event frame; none once the socket has ended (Close message, connection closed).
// Read failures are SocketFailed; a text message that is not a readable frame is BadResponse.
boost::asio::awaitable<std::expected<std::optional<LcuEventFrame>, LcuError>> next_event_frame(
    EventSocket& socket);

// Sends a Close message (bounded), ignores the outcome and drops the connection.
boost::asio::awaitable<void> close_event_socket(EventSocket socket);

// One text message: a frame, none (not an event: skipped), or BadResponse "an event frame".
std::expected<std::optional<LcuEventFrame>, LcuError> parse_event_frame(std::string_view text);

// BadResponse "an event frame" with detail "no payload".
LcuError no_payload_error();

}  // namespace qf::lcu
