/*
 * Runs the peers of the OP.GG integration tests. TestRuntime keeps an io_context busy on two
 * threads and hands out HTTP clients bound to its executor. SdkPeer launches the Node MCP server
 * script as a child process, learns its port from the first line the child prints, and drives it
 * through blocking HTTP requests to its /control paths. The free functions at the end build
 * replies and a request handler for FakeServer, so a test can script an MCP server by hand. A
 * control call needs a peer whose constructor has finished, because only then is port_ known.
 */
#include "support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <boost/beast.hpp>

extern char** environ;

namespace qf::opgg::testing {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// ---- TestRuntime ----

TestRuntime::TestRuntime() : work_(context_.get_executor()) {
    // Two threads drain the same context, so two handlers can run at once; the work guard keeps
    // run() from returning while no task is queued.
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { context_.run(); });
}

// Teardown order: drop the guard so the context may run dry, stop it so run() returns even with
// handlers still pending, then join both threads before the context is destroyed.
TestRuntime::~TestRuntime() {
    work_.reset();
    context_.stop();
    for (auto& t : threads_) t.join();
}

std::shared_ptr<net::HttpClient> TestRuntime::http_client(std::chrono::milliseconds timeout,
                                                          std::size_t body_limit) {
    // Each call builds a new client on the shared executor; the timeout and body limit default to
    // the values declared in the header.
    net::HttpClientOptions options{.tls = net::TlsPolicy::system_roots(),
                                   .timeout = timeout,
                                   .user_agent = std::string("quillforge/0.1.4"),
                                   .body_limit = body_limit};
    auto client = net::HttpClient::create(executor(), std::move(options));
    // Failure to create the client is turned into an exception, so tests that need a client simply
    // abort.
    if (!client) throw std::runtime_error("HTTP client: " + net::describe(client.error()));
    return *client;
}

// ---- SdkPeer ----

namespace {

std::filesystem::path tests_dir() { return std::filesystem::path(QF_SOURCE_DIR) / "tests"; }

// Blocking one-shot HTTP/1.1 exchange on its own io_context, used only for control calls; the
// whole connect, write and read must finish within 10 seconds.
std::string sync_post(std::uint16_t port, std::string_view path, std::string body, bool get) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(10));
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // The flag picks GET, otherwise POST; the body is still set and prepare_payload sets its
    // length.
    http::request<http::string_body> request(get ? http::verb::get : http::verb::post,
                                             std::string(path), 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.body() = std::move(body);
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    // Any status but 200 becomes an exception naming the control path.
    if (response.result_int() != 200)
        throw std::runtime_error("control " + std::string(path) + ": HTTP " +
                                 std::to_string(response.result_int()));
    return response.body();
}

}  // namespace

// The check looks only for the SDK's package.json under tests/node_modules; a present file counts
// as installed.
std::optional<std::string> SdkPeer::missing_reason() {
    const auto sdk =
        tests_dir() / "node_modules" / "@modelcontextprotocol" / "sdk" / "package.json";
    if (!std::filesystem::exists(sdk))
        return "the MCP SDK is not installed: run `npm ci` in tests/ (scripts/setup does)";
    return std::nullopt;
}

SdkPeer::SdkPeer() {
    int in[2];
    int out[2];
    // O_CLOEXEC keeps the pipe ends from leaking into the child; dup2 onto 0 and 1 gives the child
    // copies without that flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));

    const std::string script = (tests_dir() / "peers" / "mcp" / "server.mjs").string();
    const std::string fixtures = std::string(QF_FIXTURES) + "/opgg";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>("node"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(fixtures.c_str()), nullptr};
    // posix_spawnp looks up "node" on PATH and passes the script path and the fixtures folder as
    // arguments.
    const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The write end of the child's stdin stays open for the child's whole life, because closing it
    // ends the server.
    stdin_fd_ = in[1];
    if (spawned != 0) {
        ::close(out[0]);
        pid_ = -1;
        // A destructor never runs for a constructor that throws, so this path cleans up by hand.
        throw std::runtime_error("cannot start node: " + std::string(std::strerror(spawned)));
    }

    // The server prints its port once it listens.
    std::string line;
    // Reads until a newline arrives, with one 60-second deadline for the whole wait; the time left
    // is recomputed on each pass.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            give_up - std::chrono::steady_clock::now());
        pollfd p{.fd = out[0], .events = POLLIN, .revents = 0};
        // Timeout, poll failure or end of output leaves the loop with whatever text arrived.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[64];
        const auto n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // atoi stops at the first non-digit, so "41234\n" gives 41234; empty or non-numeric text gives
    // 0.
    port_ = static_cast<std::uint16_t>(std::atoi(line.c_str()));
    if (port_ == 0) {
        // The child already exists here, so it must be stopped before throwing.
        stop();
        throw std::runtime_error("the MCP SDK server did not start");
    }
}

SdkPeer::~SdkPeer() { stop(); }

// Safe to call twice: both handles are reset to -1, so a second call does nothing.
void SdkPeer::stop() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);  // the server ends when its input does
    stdin_fd_ = -1;
    // SIGTERM covers a server that outlives its input; waitpid then reaps the child.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

std::string SdkPeer::endpoint(bool json_answers) const {
    return "http://127.0.0.1:" + std::to_string(port_) + (json_answers ? "/json/mcp" : "/sse/mcp");
}

boost::json::value SdkPeer::control(std::string_view path, std::string body) const {
    // Only /control/log is sent as GET. boost::json::parse throws when the answer is no JSON, so
    // even commands whose value is dropped must answer with valid JSON.
    return boost::json::parse(sync_post(port_, path, std::move(body), path == "/control/log"));
}

// as_array throws when the log answer is not a JSON array.
boost::json::array SdkPeer::log() const { return control("/control/log", "").as_array(); }
void SdkPeer::reset() const { control("/control/reset", "{}"); }
void SdkPeer::close_sessions() const { control("/control/close-sessions", "{}"); }
void SdkPeer::script(std::string_view tool, boost::json::array answers) const {
    // Sends {"tool":<tool>,"answers":[...]}.
    control("/control/script", boost::json::serialize(boost::json::object{
                                   {"tool", tool}, {"answers", std::move(answers)}}));
}
void SdkPeer::delay_initialize(std::chrono::milliseconds delay) const {
    // A 1500 ms delay is sent as {"initializeMs":1500}.
    control("/control/delay",
            boost::json::serialize(boost::json::object{{"initializeMs", delay.count()}}));
}

// ---- FakeServer ----

boost::json::value body_json(const FakeServer::Request& request) {
    // A parse error yields a null value instead of an exception, so handlers can inspect any body.
    boost::system::error_code ec;
    auto v = boost::json::parse(request.body, ec);
    return ec ? boost::json::value() : v;
}

FakeServer::Response json_answer(std::string body, unsigned status, std::string session) {
    FakeServer::Response r{.status = status,
                           .headers = {{"content-type", "application/json"}},
                           .body = std::move(body)};
    // An empty session leaves out the mcp-session-id header, which lets a fake act as a server
    // without sessions.
    if (!session.empty()) r.headers.emplace_back("mcp-session-id", std::move(session));
    return r;
}

FakeServer::Response event_answer(std::string body, unsigned status, std::string session) {
    FakeServer::Response r{.status = status,
                           .headers = {{"content-type", "text/event-stream"}},
                           .body = std::move(body)};
    // Same rule as json_answer, with an event-stream content type.
    if (!session.empty()) r.headers.emplace_back("mcp-session-id", std::move(session));
    return r;
}

std::string method_of(const FakeServer::Request& request) {
    const auto v = body_json(request);
    const auto* object = v.if_object();
    const auto* method = object ? object->if_contains("method") : nullptr;
    // Gives "" for a body that is no JSON object or has no string "method".
    return method && method->is_string() ? std::string(method->get_string()) : std::string();
}

FakeServer::Handler mcp_handler(
    std::function<FakeServer::Response(const FakeServer::Request&)> tool_call,
    std::string session) {
    return [tool_call = std::move(tool_call),
            session = std::move(session)](const FakeServer::Request& request) {
        const auto method = method_of(request);
        if (method == "initialize") {
            // The request id is copied as serialized JSON, so id 7 comes back as 7 and "a" as "a".
            // at throws when the body has no "id".
            const auto id = boost::json::serialize(body_json(request).at("id"));
            return json_answer(R"({"jsonrpc":"2.0","id":)" + id +
                                   R"(,"result":{"protocolVersion":"2025-06-18","capabilities":{},)"
                                   R"("serverInfo":{"name":"fake","version":"1"}}})",
                               200, session);
        }
        // The notification gets a bare 202 with no headers or body.
        if (method == "notifications/initialized") return FakeServer::Response{.status = 202};
        // Every other method, and every body without a method, goes to the test's callback.
        return tool_call(request);
    };
}

}  // namespace qf::opgg::testing
