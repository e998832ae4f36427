#pragma once
// Peers and helpers of the OP.GG integration tests: a runtime to run coroutines on, the
// official MCP SDK server (a Node process) and a hand-written HTTP server for what the SDK
// never sends.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/json.hpp>

#include "build_data/provider_error.hpp"
#include "loopback_server.hpp"
#include "net/http_client.hpp"

namespace qf::opgg::testing {

// The names of OP.GG's two tools, as the server lists them.
inline constexpr std::string_view analysis_tool = "lol_get_champion_analysis";
inline constexpr std::string_view matchup_tool = "lol_get_lane_matchup_guide";

// "success", or the message of the outcome's error: what assertions on a call compare.
template <class T>
std::string outcome_text(const std::expected<T, ProviderError>& outcome) {
    return outcome ? std::string("success") : describe_provider_error(outcome.error());
}

// An io_context run by two threads, so that concurrent calls really run in parallel.
class TestRuntime {
public:
    TestRuntime();
    ~TestRuntime();

    boost::asio::any_io_executor executor() { return context_.get_executor(); }

    template <class T>
    T run(boost::asio::awaitable<T> task) {
        return boost::asio::co_spawn(context_, std::move(task), boost::asio::use_future).get();
    }

    std::shared_ptr<net::HttpClient> http_client(
        std::chrono::milliseconds timeout = std::chrono::seconds(10),
        std::size_t body_limit = net::default_body_limit);

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

// The MCP SDK server of tests/peers/mcp/server.mjs, started for one test and stopped with it.
class SdkPeer {
public:
    // Empty when the test's npm packages are not installed (`npm ci` in tests/).
    static std::optional<std::string> missing_reason();

    SdkPeer();
    ~SdkPeer();
    SdkPeer(const SdkPeer&) = delete;
    SdkPeer& operator=(const SdkPeer&) = delete;

    std::uint16_t port() const noexcept { return port_; }
    // "http://127.0.0.1:<port>/sse/mcp" (event-stream answers) or ".../json/mcp".
    std::string endpoint(bool json_answers) const;

    // The JSON-RPC messages received so far (see server.mjs for the members).
    boost::json::array log() const;
    void reset() const;
    void close_sessions() const;
    void script(std::string_view tool, boost::json::array answers) const;
    void delay_initialize(std::chrono::milliseconds delay) const;

private:
    void stop();
    boost::json::value control(std::string_view path, std::string body) const;

    int pid_ = -1;
    int stdin_fd_ = -1;
    std::uint16_t port_ = 0;
};

// A loopback HTTP server whose every answer a test decides, serving the MCP path.
class FakeServer : public net::test::HttpServer {
public:
    using Request = net::test::SeenRequest;
    using Response = net::test::Reply;
    using HttpServer::HttpServer;

    std::string endpoint() const { return url("/mcp"); }  // "http://127.0.0.1:<port>/mcp"
};

// The body of a request the fake received, parsed (null when it is no JSON).
boost::json::value body_json(const FakeServer::Request& request);

// Answers of an MCP server, for fakes.
FakeServer::Response json_answer(std::string body, unsigned status = 200,
                                 std::string session = "fake-session");
FakeServer::Response event_answer(std::string body, unsigned status = 200,
                                  std::string session = "fake-session");
// The initialize reply, the 202 to the notification, and `tool_call` for each tools/call.
FakeServer::Handler mcp_handler(
    std::function<FakeServer::Response(const FakeServer::Request&)> tool_call,
    std::string session = "fake-session");
// The JSON-RPC method of a request the fake received.
std::string method_of(const FakeServer::Request& request);

}  // namespace qf::opgg::testing
