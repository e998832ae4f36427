/*
 * Opens the League client's event WebSocket and turns its text messages into event frames.
 * connect_event_socket connects with the lockfile's port and password, then subscribes to the
 * champion select topic within the same deadline. next_event_frame reads until a message parses as
 * an event, a read fails or the peer closes, and marks the EventSocket ended on the last two so
 * later calls return none without reading. close_event_socket sends the Close message and releases
 * the connection.
 */
#include "lcu/event_socket.hpp"

#include <fmt/format.h>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "json/value_reader.hpp"
#include "json/writer.hpp"
#include "net/websocket_client.hpp"
#include "text/unicode.hpp"

namespace qf::lcu {

namespace {

// TLS failures whose detail starts with this text are passed on with the detail alone, without the
// URL.
constexpr std::string_view tls_setup_prefix = "TLS setup: ";

// Produces the JSON text [5,"<topic>"]; end() closes the array before the writer's text is taken.
std::string subscription_message(std::string_view topic) {
    json::Writer writer(64);
    json::Array array(writer);
    array.next().u64(5);
    array.next().string(topic);
    array.end();
    return std::move(writer).take();
}

// The text of a string member, or empty.
std::string string_member(const boost::json::object& object, std::string_view key) {
    const boost::json::value* member = json::find_member(object, key);
    if (member == nullptr || !member->is_string()) return {};
    return std::string(member->as_string());
}

}  // namespace

// These special members are defined here, where net::WebSocketClient is a complete type, so the
// unique_ptr member can be moved and destroyed.
EventSocket::EventSocket(std::unique_ptr<net::WebSocketClient> client)
    : client_(std::move(client)) {}
EventSocket::EventSocket(EventSocket&&) noexcept = default;
EventSocket& EventSocket::operator=(EventSocket&&) noexcept = default;
EventSocket::~EventSocket() = default;

std::string_view lcu_socket_scheme(std::string_view protocol) noexcept {
    return is_plain_protocol(protocol) ? "ws" : "wss";
}

boost::asio::awaitable<std::expected<EventSocket, LcuError>> connect_event_socket(
    boost::asio::any_io_executor executor, const Lockfile& lockfile, EventSocketOptions options) {
    using Result = std::expected<EventSocket, LcuError>;
    // Taken before connecting, so the subscription gets only what is left of the one
    // setup_timeout.
    const auto deadline = std::chrono::steady_clock::now() + options.setup_timeout;
    const std::string url =
        fmt::format("{}://127.0.0.1:{}/", lcu_socket_scheme(lockfile.protocol), lockfile.port);

    net::WebSocketOptions ws_options;
    ws_options.tls = net::TlsPolicy::pinned_local_root();
    ws_options.basic_auth = net::BasicAuth{"riot", lockfile.password};
    ws_options.setup_timeout = options.setup_timeout;
    ws_options.close_timeout = options.close_timeout;
    auto client =
        co_await net::WebSocketClient::connect(std::move(executor), url, std::move(ws_options));
    if (!client) {
        const net::HttpError& error = client.error();
        if (error.kind == net::HttpErrorKind::Tls && error.detail.starts_with(tls_setup_prefix)) {
            co_return Result(std::unexpect, LcuError::socket_failed(error.detail));
        }
        // Of the handshake's headers only the Authorization made from the password can be
        // refused (a password too long for a header).
        if (error.kind == net::HttpErrorKind::InvalidRequest) {
            co_return Result(std::unexpect, LcuError::socket_failed(fmt::format(
                                                "authorization header: {}", net::describe(error))));
        }
        co_return Result(std::unexpect,
                         LcuError::socket_failed(fmt::format("{}: {}", url, net::describe(error))));
    }
    EventSocket socket(std::move(*client));
    auto subscribed = co_await subscribe_topic(socket, champ_select_topic, deadline);
    if (!subscribed) co_return Result(std::unexpect, std::move(subscribed.error()));
    co_return Result(std::move(socket));
}

boost::asio::awaitable<std::expected<void, LcuError>> subscribe_topic(
    EventSocket& socket, std::string_view topic, std::chrono::steady_clock::time_point deadline) {
    using namespace boost::asio::experimental::awaitable_operators;
    using Result = std::expected<void, LcuError>;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, deadline);
    // Races the write against the timer; whichever finishes first cancels the other, and index 1
    // means the deadline passed before the message was written.
    auto written = co_await (socket.client().write_text(subscription_message(topic)) ||
                             timer.async_wait(boost::asio::use_awaitable));
    if (written.index() == 1) {
        co_return Result(std::unexpect,
                         LcuError::socket_failed(fmt::format(
                             "subscribing to {}: the connection set-up took too long", topic)));
    }
    auto& sent = std::get<0>(written);
    if (!sent) {
        co_return Result(std::unexpect,
                         LcuError::socket_failed(fmt::format("subscribing to {}: {}", topic,
                                                             net::describe(sent.error()))));
    }
    co_return Result();
}

boost::asio::awaitable<std::expected<std::optional<LcuEventFrame>, LcuError>> next_event_frame(
    EventSocket& socket) {
    using Result = std::expected<std::optional<LcuEventFrame>, LcuError>;
    // Messages that are not events parse to none and are skipped by looping; a parse error is
    // returned without ending the socket, so the caller may keep reading.
    while (!socket.ended()) {
        auto message = co_await socket.client().read_text();
        if (!message) {
            socket.mark_ended();
            co_return Result(std::unexpect,
                             LcuError::socket_failed(net::describe(message.error())));
        }
        // An empty message means the peer closed: the loop exits, the socket is marked ended and
        // none is returned.
        if (!*message) break;
        auto frame = parse_event_frame(**message);
        if (!frame || *frame) co_return frame;
    }
    socket.mark_ended();
    co_return Result(std::nullopt);
}

// Taking the socket by value releases it, and its connection, when this coroutine finishes,
// whatever close() reports.
boost::asio::awaitable<void> close_event_socket(EventSocket socket) {
    co_await socket.client().close();
}

std::expected<std::optional<LcuEventFrame>, LcuError> parse_event_frame(std::string_view text) {
    using Result = std::expected<std::optional<LcuEventFrame>, LcuError>;
    const std::string_view trimmed = text::trim(text);
    if (trimmed.empty()) return Result(std::nullopt);
    auto value = json::parse_value(trimmed);
    if (!value)
        return Result(std::unexpect, LcuError::json_bad_response(what::event_frame, value.error()));
    // [5,"t"] and {"a":1} are none; [8,"t"] is the no-payload error;
    // [8,"t",{"uri":"/x","data":{}}] is a frame with uri "/x", empty event_type and an empty
    // object as data; a payload that is not an object gives a frame with every field empty.
    if (!value->is_array()) return Result(std::nullopt);
    const auto& array = value->as_array();
    if (array.empty()) return Result(std::nullopt);
    const auto& opcode = array[0];
    const bool is_event = (opcode.is_uint64() && opcode.as_uint64() == 8) ||
                          (opcode.is_int64() && opcode.as_int64() == 8);
    if (!is_event) return Result(std::nullopt);
    if (array.size() < 3) return Result(std::unexpect, no_payload_error());

    LcuEventFrame frame;
    if (array[2].is_object()) {
        const auto& payload = array[2].as_object();
        frame.uri = string_member(payload, "uri");
        frame.event_type = string_member(payload, "eventType");
        if (const auto* data = json::find_member(payload, "data")) frame.data = *data;
    }
    return Result(std::move(frame));
}

LcuError no_payload_error() { return LcuError::bad_response(what::event_frame, "no payload"); }

}  // namespace qf::lcu
