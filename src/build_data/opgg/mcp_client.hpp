#pragma once
// Client side of the Model Context Protocol's HTTP transport (revision 2025-06-18), as far as
// calling tools needs it: JSON-RPC 2.0 messages POSTed to one endpoint, a session opened lazily
// ("initialize" and "notifications/initialized") and identified by "mcp-session-id", answers as
// a JSON body or as an event stream. One client serves every lookup of a provider, also
// concurrent ones: they share one session and run their tool calls in parallel.
//
//   auto answer = co_await client.call_tool_decoded("lol_get_champion_analysis", arguments);
//   // a JSON value (structured content, or the text read as JSON or as payload notation,
//   // else the text itself), or a Transport, Protocol or Upstream error

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "build_data/provider_error.hpp"
#include "net/http_client.hpp"
#include "net/http_error.hpp"
#include "runtime/async_mutex.hpp"

namespace qf::opgg {

inline constexpr std::string_view mcp_protocol_version = "2025-06-18";
// Messages read from one answer (JSON body or event data) nest at most this deep.
inline constexpr std::size_t mcp_depth_limit = 128;

template <class T>
using McpResult = std::expected<T, ProviderError>;

// What one POST gave, when it did not fail.
struct McpExchange {
    struct Reply {
        boost::json::object message;
    };
    struct Accepted {};
    struct Expired {};  // the server no longer knows the session id that was sent

    std::variant<Reply, Accepted, Expired> outcome;
    // The answer's "mcp-session-id"; absent when missing or not printable ASCII (tab allowed).
    std::optional<std::string> session_id;
};

class McpClient {
public:
    McpClient(std::string endpoint, std::shared_ptr<net::HttpClient> http,
              std::string_view provider_name, std::string client_name = "quillforge",
              std::string client_version = "0.1.4");
    McpClient(const McpClient&) = delete;
    McpClient& operator=(const McpClient&) = delete;

    // `call_tool`, one renewal of an expired session, and decoding of a text answer.
    boost::asio::awaitable<McpResult<boost::json::value>> call_tool_decoded(
        std::string_view tool, const boost::json::object& arguments);

    // Opens the session when needed, sends "tools/call" and reads the tool result.
    boost::asio::awaitable<McpResult<boost::json::value>> call_tool(
        std::string_view tool, const boost::json::object& arguments);

    // A request with the next id (1 first; never the same id twice).
    boost::json::object rpc_request(std::string_view method, boost::json::value params);

    // One HTTP exchange.
    boost::asio::awaitable<McpResult<McpExchange>> post_message(
        const boost::json::object& message, std::optional<std::string> session_id);

    // The "result" of a reply, or the Upstream error it carries.
    McpResult<boost::json::value> rpc_outcome(const boost::json::object& reply) const;

    std::string_view endpoint() const noexcept { return endpoint_; }
    std::string_view provider_name() const noexcept { return provider_; }
    const std::shared_ptr<net::HttpClient>& http() const noexcept { return http_; }

private:
    boost::asio::awaitable<McpResult<void>> open_session();

    std::string endpoint_;
    std::string client_name_;
    std::string client_version_;
    std::shared_ptr<net::HttpClient> http_;
    std::string_view provider_;

    runtime::AsyncMutex session_lock_;
    // Guarded by session_lock_.
    std::optional<std::string> session_id_;
    bool initialized_ = false;

    std::atomic<std::uint64_t> next_id_{1};
};

// The first message that is an object with "result" or "error"; ids are not compared.
std::optional<boost::json::object> pick_reply(std::span<const boost::json::value> messages);

// The messages of an event-stream body: the data of each event read as JSON (an array adds its
// elements); data that is not JSON is dropped.
std::vector<boost::json::value> read_event_stream(std::string_view body);

// The texts of the result's "content" items that have one, joined with "\n".
std::optional<std::string> tool_text(const boost::json::value& result);

// The body as errors quote it: trimmed, cut to 300 characters followed by "…".
std::string clip_body(std::string_view body);

// A Transport error whose detail is the HTTP client's own text of the failure.
ProviderError transport_error(std::string_view provider, const net::HttpError& failure);

}  // namespace qf::opgg
