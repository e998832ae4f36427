/*
 * Calls tools on one JSON-RPC-over-HTTP endpoint. call_tool_decoded runs call_tool, which under
 * session_lock_ opens the session when none is open (initialize, then the initialized
 * notification) and then posts tools/call through post_message. post_message sends one message and
 * sorts the HTTP answer into Reply, Accepted or Expired, reading a JSON body or an event stream
 * into messages from which pick_reply takes the reply. rpc_outcome turns that reply into its
 * result or an Upstream error. session_id_ and initialized_ change only with session_lock_ held.
 */
#include "build_data/opgg/mcp_client.hpp"

#include <utility>

#include <fmt/format.h>
#include <boost/json.hpp>

#include "build_data/opgg/names.hpp"
#include "build_data/opgg/payload.hpp"
#include "json/value_reader.hpp"
#include "net/status.hpp"
#include "text/find_bytes.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace qf::opgg {
namespace {

namespace json = boost::json;

constexpr std::string_view session_header = "mcp-session-id";
// call_tool puts this exact text into the Protocol error for an Expired outcome, and
// call_tool_decoded renews the session when a Protocol error's detail equals it; both read this
// one constant, so they stay in step.
constexpr std::string_view session_expired = "session expired";

// Any byte of 0x80 or above, so any non-ASCII character, fails; an empty value passes.
bool printable_ascii_or_tab(std::string_view value) noexcept {
    for (unsigned char c : value)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    return true;
}

// A header that is present but holds control or non-ASCII bytes is treated as absent, for the
// session id as for the content type, which then reads as empty.
std::optional<std::string_view> clean_header(const net::HttpResponse& response,
                                             std::string_view name) {
    auto value = response.header(name);
    if (!value || !printable_ascii_or_tab(*value)) return std::nullopt;
    return value;
}

// One JSON value from text: an array gives its elements, anything else itself; text that
// is not JSON gives nothing.
void add_messages(std::string_view text, std::vector<json::value>& messages) {
    auto parsed = qf::json::parse_value(text, mcp_depth_limit);
    if (!parsed) return;
    // Only one level is flattened, as for a JSON-RPC batch: "[{...},{...}]" gives two messages,
    // while "[[1]]" gives the one message [1].
    if (auto* array = parsed->if_array()) {
        for (auto& element : *array) messages.push_back(std::move(element));
    } else {
        messages.push_back(std::move(*parsed));
    }
}

}  // namespace

McpClient::McpClient(std::string endpoint, std::shared_ptr<net::HttpClient> http,
                     std::string_view provider_name, std::string client_name,
                     std::string client_version)
    : endpoint_(std::move(endpoint)),
      client_name_(std::move(client_name)),
      client_version_(std::move(client_version)),
      http_(std::move(http)),
      provider_(provider_name) {}

json::object McpClient::rpc_request(std::string_view method, json::value params) {
    // Relaxed order is enough because only the uniqueness of the id matters; concurrent callers
    // each get a distinct id.
    const auto id = next_id_.fetch_add(1, std::memory_order_relaxed);
    json::object request;
    request["jsonrpc"] = "2.0";
    request["id"] = id;
    request["method"] = method;
    request["params"] = std::move(params);
    return request;
}

boost::asio::awaitable<McpResult<McpExchange>> McpClient::post_message(
    const json::object& message, std::optional<std::string> session_id) {
    net::HttpRequest request{
        .method = boost::beast::http::verb::post,
        .url = endpoint_,
        .headers = {{"content-type", "application/json"},
                    {"accept", "application/json, text/event-stream"},
                    {"mcp-protocol-version", std::string(mcp_protocol_version)}},
        .body = json::serialize(message),
    };
    // Taken before the id is moved into the headers; a 404 means an expired session only when an
    // id was sent.
    const bool sent_session = session_id.has_value();
    if (session_id)
        request.headers.push_back({std::string(session_header), std::move(*session_id)});

    auto answer = co_await http_->request(std::move(request));
    if (!answer) co_return std::unexpected(transport_error(provider_, answer.error()));
    const net::HttpResponse& response = *answer;

    McpExchange exchange;
    // The id is kept from any answer, error statuses included; open_session stores the one the
    // initialize answer carries.
    if (auto id = clean_header(response, session_header)) exchange.session_id = std::string(*id);
    const std::string_view content_type = clean_header(response, "content-type").value_or("");

    // A 404 to a request without a session id is not treated as expiry and falls through to the
    // status and body handling below.
    if (response.status == 404 && sent_session) {
        exchange.outcome = McpExchange::Expired{};
        co_return exchange;
    }
    const std::string body = text::decode_lossy(response.body);
    if (response.status == 202) {
        exchange.outcome = McpExchange::Accepted{};
        co_return exchange;
    }
    // A blank body with a success status, as a notification may get, counts as Accepted; with any
    // other status it is a Protocol error naming the status.
    if (text::is_blank(body)) {
        if (net::is_success_status(response.status)) {
            exchange.outcome = McpExchange::Accepted{};
            co_return exchange;
        }
        co_return std::unexpected(ProviderError::protocol(
            provider_,
            fmt::format("HTTP {} with an empty body", net::status_text(response.status))));
    }

    std::vector<json::value> messages;
    if (text::find_bytes("text/event-stream", content_type))
        messages = read_event_stream(body);
    else
        add_messages(body, messages);

    // A reply is taken whatever the status, so a non-success body holding a JSON-RPC error still
    // reaches rpc_outcome and becomes an Upstream error.
    if (auto reply = pick_reply(messages)) {
        exchange.outcome = McpExchange::Reply{std::move(*reply)};
        co_return exchange;
    }
    if (net::is_success_status(response.status))
        co_return std::unexpected(ProviderError::protocol(
            provider_, fmt::format("unreadable response: {}", clip_body(body))));
    co_return std::unexpected(ProviderError::protocol(
        provider_, fmt::format("HTTP {}: {}", net::status_text(response.status), clip_body(body))));
}

// An "error" member wins even when "result" is also present; an error that is not an object or has
// no string message gives the detail "unknown error".
McpResult<json::value> McpClient::rpc_outcome(const json::object& reply) const {
    if (const auto* error = reply.if_contains("error")) {
        std::string detail = "unknown error";
        if (const auto* object = error->if_object()) {
            if (const auto* message = object->if_contains("message");
                message && message->is_string())
                detail = std::string(message->get_string());
        }
        return std::unexpected(ProviderError::upstream(provider_, std::move(detail)));
    }
    if (const auto* result = reply.if_contains("result")) return *result;
    return std::unexpected(
        ProviderError::protocol(provider_, "response carried neither result nor error"));
}

// Runs with session_lock_ held.
boost::asio::awaitable<McpResult<void>> McpClient::open_session() {
    json::object params;
    params["protocolVersion"] = mcp_protocol_version;
    params["capabilities"] = json::object();
    params["clientInfo"] = json::object{{"name", client_name_}, {"version", client_version_}};

    auto init = co_await post_message(rpc_request("initialize", std::move(params)), std::nullopt);
    if (!init) co_return std::unexpected(std::move(init.error()));
    const auto* reply = std::get_if<McpExchange::Reply>(&init->outcome);
    if (reply == nullptr)
        co_return std::unexpected(
            ProviderError::protocol(provider_, "server accepted initialize without answering it"));
    // If this or a later step fails, initialized_ stays false, so the next call_tool runs the
    // whole handshake again and replaces session_id_.
    if (auto outcome = rpc_outcome(reply->message); !outcome)
        co_return std::unexpected(std::move(outcome.error()));

    session_id_ = std::move(init->session_id);

    // Built by hand without an id, as a notification, so it takes no request id from next_id_.
    json::object notification;
    notification["jsonrpc"] = "2.0";
    notification["method"] = "notifications/initialized";
    // Whatever the server answers to the notification is of no consequence.
    if (auto sent = co_await post_message(notification, session_id_); !sent)
        co_return std::unexpected(std::move(sent.error()));

    initialized_ = true;
    co_return McpResult<void>{};
}

boost::asio::awaitable<McpResult<json::value>> McpClient::call_tool(std::string_view tool,
                                                                    const json::object& arguments) {
    // Copied under the lock; the tools/call request below is sent after the guard's scope ends, so
    // the lock covers only the handshake and the read of session_id_.
    std::optional<std::string> session;
    {
        // Held across the whole handshake, so that concurrent first calls open one session.
        auto guard = co_await session_lock_.lock();
        if (!initialized_) {
            if (auto opened = co_await open_session(); !opened)
                co_return std::unexpected(std::move(opened.error()));
        }
        session = session_id_;
    }

    constexpr std::string_view method = "tools/call";
    auto request = rpc_request(method, json::object{{"name", tool}, {"arguments", arguments}});
    auto exchange = co_await post_message(request, std::move(session));
    if (!exchange) co_return std::unexpected(std::move(exchange.error()));

    if (std::holds_alternative<McpExchange::Expired>(exchange->outcome))
        co_return std::unexpected(ProviderError::protocol(provider_, std::string(session_expired)));
    if (std::holds_alternative<McpExchange::Accepted>(exchange->outcome))
        co_return std::unexpected(ProviderError::protocol(
            provider_, fmt::format("server accepted {} without answering it", method)));

    auto result = rpc_outcome(std::get<McpExchange::Reply>(exchange->outcome).message);
    if (!result) co_return std::unexpected(std::move(result.error()));

    if (const auto* object = result->if_object()) {
        const auto* is_error = object->if_contains("isError");
        // isError counts only as the boolean true; the detail is the tool's joined text when it
        // has any.
        if (is_error && is_error->is_bool() && is_error->get_bool()) {
            auto text = tool_text(*result);
            co_return std::unexpected(ProviderError::upstream(
                provider_,
                text ? std::move(*text) : fmt::format("tool {} reported an error", tool)));
        }
        // Structured content, when present and not null, is returned as is and the text content is
        // not read.
        if (const auto* structured = object->if_contains("structuredContent");
            structured && !structured->is_null())
            co_return *structured;
    }
    auto text = tool_text(*result);
    if (!text)
        co_return std::unexpected(ProviderError::protocol(
            provider_, fmt::format("tool {} returned no readable content", tool)));
    // Text that is JSON after trimming is returned parsed, so " [1,2] " gives the array [1,2];
    // otherwise the untrimmed text comes back as a JSON string for call_tool_decoded to try as
    // payload notation.
    if (auto parsed = qf::json::parse_value(text::trim(*text), mcp_depth_limit))
        co_return std::move(*parsed);
    co_return json::value(json::string(*text));
}

boost::asio::awaitable<McpResult<json::value>> McpClient::call_tool_decoded(
    std::string_view tool, const json::object& arguments) {
    auto answer = co_await call_tool(tool, arguments);
    // Renewal happens at most once per call: a second failure, expired or not, is returned as it
    // is.
    if (!answer && answer.error().kind == ProviderErrorKind::Protocol &&
        answer.error().detail == session_expired) {
        {
            // Clears whatever session is held now, also one a concurrent call just opened.
            auto guard = co_await session_lock_.lock();
            session_id_.reset();
            initialized_ = false;
        }
        answer = co_await call_tool(tool, arguments);
    }
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // A string answer, whether raw text or text that parsed as a JSON string, is tried as payload
    // notation; when that fails the string itself is returned.
    if (const auto* text = answer->if_string()) {
        if (auto decoded = decode_payload(*text)) co_return std::move(*decoded);
    }
    co_return std::move(*answer);
}

std::optional<json::object> pick_reply(std::span<const json::value> messages) {
    for (const auto& message : messages) {
        const auto* object = message.if_object();
        if (object && (object->contains("result") || object->contains("error"))) return *object;
    }
    return std::nullopt;
}

// Data lines of one event are joined with "\n" and a blank line ends the event, so "data:
// {\"a\":\ndata: 1}\n\n" yields the one message {"a":1}. The final flush handles a last event with
// no closing blank line.
std::vector<json::value> read_event_stream(std::string_view body) {
    std::vector<json::value> messages;
    std::string data;
    const auto flush = [&] {
        const auto trimmed = text::trim(data);
        if (!trimmed.empty()) add_messages(trimmed, messages);
        data.clear();
    };

    std::size_t start = 0;
    while (start < body.size()) {
        auto end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        auto line = body.substr(start, end - start);
        start = end + 1;
        // "\r\n" loses its "\r"; then one more trailing "\r" goes.
        if (end < body.size() && line.ends_with('\r')) line.remove_suffix(1);
        if (line.ends_with('\r')) line.remove_suffix(1);

        if (line.empty()) {
            flush();
            continue;
        }
        // Every other field line, such as event:, id:, retry: or a comment starting with ":", is
        // ignored.
        if (!line.starts_with("data:")) continue;
        line.remove_prefix(5);
        if (line.starts_with(' ')) line.remove_prefix(1);
        if (!data.empty()) data.push_back('\n');
        data.append(line);
    }
    flush();
    return messages;
}

// Items whose text is missing or not a string are skipped. The result is absent only when no item
// qualifies, so content [] gives nothing while [{"text":""}] gives an empty string.
std::optional<std::string> tool_text(const json::value& result) {
    const auto* object = result.if_object();
    const auto* content = object ? object->if_contains("content") : nullptr;
    const auto* items = content ? content->if_array() : nullptr;
    if (items == nullptr) return std::nullopt;
    std::optional<std::string> joined;
    for (const auto& item : *items) {
        const auto* entry = item.if_object();
        const auto* text = entry ? entry->if_contains("text") : nullptr;
        if (text == nullptr || !text->is_string()) continue;
        if (joined)
            joined->push_back('\n');
        else
            joined.emplace();
        joined->append(text->get_string());
    }
    return joined;
}

std::string clip_body(std::string_view body) { return clip_characters(text::trim(body), 300); }

ProviderError transport_error(std::string_view provider, const net::HttpError& failure) {
    return ProviderError::transport(provider, net::describe(failure));
}

}  // namespace qf::opgg
