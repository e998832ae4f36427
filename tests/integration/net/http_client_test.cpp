#include "net/http_client.hpp"

#include "loopback_server.hpp"
#include "support.hpp"
#include "test_pki.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qf::net {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::HttpServer;
using test::ok;
using test::Reply;
using test::SeenRequest;
using ::testing::HasSubstr;
using ::testing::Not;

HttpClientOptions plain_options() {
    HttpClientOptions o;
    o.timeout = 2s;
    return o;
}

std::shared_ptr<HttpClient> make_client(asio::any_io_executor ex,
                                        HttpClientOptions o = plain_options()) {
    auto client = HttpClient::create(std::move(ex), std::move(o));
    if (!client) throw std::runtime_error(describe(client.error()));
    return *client;
}

TEST(HttpClient, GetReturnsStatusOwnReasonRawHeadersAndBody) {
    HttpServer server([](const SeenRequest&) {
        Reply r;
        // The server's own reason text is ignored; a header value keeps its raw bytes.
        static const char raw[] =
            "HTTP/1.1 404 Nothing Here\r\nContent-Length: 5\r\nX-Raw: caf\xc3\xa9 \xff\r\n"
            "Content-Type: application/json\r\n\r\n\x00\x01xyz";
        r.raw = std::string(raw, sizeof raw - 1);
        return r;
    });
    auto response = test::get_once(plain_options(), server.url("/lol-champ-select/v1/session?x=1"));
    ASSERT_TRUE(response) << describe(response.error());
    EXPECT_EQ(response->status, 404u);
    EXPECT_EQ(response->reason(), "Not Found");
    EXPECT_EQ(response->header("x-raw"), std::string_view("caf\xc3\xa9 \xff"));
    EXPECT_EQ(response->header("CONTENT-TYPE"), "application/json");
    EXPECT_EQ(response->header("missing"), std::nullopt);
    EXPECT_EQ(response->body, std::string("\x00\x01xyz", 5));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/lol-champ-select/v1/session?x=1");
}

TEST(HttpClient, SendsUserAgentBasicAuthHeadersAndBody) {
    HttpServer server([](const SeenRequest&) { return ok(); });
    auto response = test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<HttpResult> {
        auto options = plain_options();
        options.user_agent = "quillforge/0.1.4";
        auto client = make_client(ex, options);
        HttpRequest request;
        request.method = boost::beast::http::verb::post;
        request.url = server.url("/mcp");
        request.headers.push_back({std::string("content-type"), std::string("application/json")});
        request.headers.push_back(
            {std::string("accept"), std::string("application/json, text/event-stream")});
        request.headers.push_back({std::string("mcp-session-id"), std::string("abc")});
        request.basic_auth = BasicAuth{"riot", "s3cret"};
        request.body = R"({"jsonrpc":"2.0"})";
        auto first = co_await client->request(request);
        if (!first) co_return first;
        co_return co_await client->get(server.url("/plain"));
    });
    ASSERT_TRUE(response) << describe(response.error());
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].header("user-agent"), "quillforge/0.1.4");
    EXPECT_EQ(seen[0].header("authorization"), "Basic cmlvdDpzM2NyZXQ=");
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    EXPECT_EQ(seen[0].header("accept"), "application/json, text/event-stream");
    EXPECT_EQ(seen[0].header("mcp-session-id"), "abc");
    EXPECT_EQ(seen[0].header("content-length"), "17");
    EXPECT_EQ(seen[0].body, R"({"jsonrpc":"2.0"})");
    EXPECT_EQ(seen[0].header("host"), "127.0.0.1:" + std::to_string(server.port()));
    // A plain GET carries no body, no length and no credentials of an earlier request.
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].header("authorization"), std::nullopt);
    EXPECT_EQ(seen[1].header("content-length"), std::nullopt);
}

TEST(HttpClient, DefaultClientSendsNoUserAgent) {
    HttpServer server([](const SeenRequest&) { return ok(); });
    auto response = test::get_once(plain_options(), server.url("/"));
    ASSERT_TRUE(response);
    EXPECT_EQ(server.requests().at(0).header("user-agent"), std::nullopt);
}

TEST(HttpClient, UserInfoInTheUrlIsSentAsBasicAuthAndNeverShown) {
    HttpServer server([](const SeenRequest&) { return ok(); });
    const auto url = "http://riot:hunter2@127.0.0.1:" + std::to_string(server.port()) + "/x";
    auto response = test::get_once(plain_options(), url);
    ASSERT_TRUE(response) << describe(response.error());
    EXPECT_EQ(server.requests().at(0).header("authorization"), "Basic cmlvdDpodW50ZXIy");
}

TEST(HttpClient, KeepsTheConnectionAliveAndReusesIt) {
    HttpServer server([](const SeenRequest& r) {
        Reply reply = ok(r.target);
        reply.close = r.target == "/close";
        return reply;
    });
    auto bodies = test::run_client(
        [&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
            auto client = make_client(ex);
            std::vector<std::string> out;
            for (const char* path : {"/a", "/b", "/close", "/c"}) {
                auto r = co_await client->get(server.url(path));
                out.push_back(r ? r->body : describe(r.error()));
            }
            out.push_back(std::to_string(client->idle_connections()));
            co_return out;
        });
    EXPECT_THAT(bodies, ::testing::ElementsAre("/a", "/b", "/close", "/c", "1"));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].connection, 0u);
    EXPECT_EQ(seen[1].connection, 0u);
    EXPECT_EQ(seen[2].connection, 0u);
    // The server said Connection: close, so the next request needs a new connection.
    EXPECT_EQ(seen[3].connection, 1u);
    EXPECT_EQ(server.connections(), 2u);
}

TEST(HttpClient, ReplacesAKeptConnectionTheServerDropped) {
    HttpServer server([](const SeenRequest&) {
        Reply r = ok();
        r.drop_after = true;  // announces keep-alive, then closes anyway
        return r;
    });
    auto results =
        test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<bool>> {
            auto client = make_client(ex);
            std::vector<bool> out;
            for (int i = 0; i < 3; ++i) {
                auto r = co_await client->get(server.url("/"));
                out.push_back(r && r->body == "hello");
            }
            co_return out;
        });
    EXPECT_THAT(results, ::testing::ElementsAre(true, true, true));
    EXPECT_EQ(server.connections(), 3u);
}

TEST(HttpClient, ServesConcurrentRequestsOnSeparateConnections) {
    HttpServer server([](const SeenRequest& r) { return ok(r.target); });
    auto bodies = test::run_client(
        [&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
            using namespace asio::experimental::awaitable_operators;
            auto client = make_client(ex);
            auto one = [&](std::string path) -> asio::awaitable<std::string> {
                auto r = co_await client->get(server.url(path));
                co_return r ? r->body : describe(r.error());
            };
            auto [a, b, c, d] = co_await (one("/1") && one("/2") && one("/3") && one("/4"));
            co_return std::vector<std::string>{a, b, c, d};
        },
        4);
    EXPECT_THAT(bodies, ::testing::ElementsAre("/1", "/2", "/3", "/4"));
}

TEST(HttpClient, ChunkedBodiesAreDecoded) {
    HttpServer server([](const SeenRequest&) {
        Reply r = ok(std::string(100000, 'c'));
        r.chunked = true;
        return r;
    });
    auto response = test::get_once(plain_options(), server.url("/"));
    ASSERT_TRUE(response) << describe(response.error());
    EXPECT_EQ(response->body, std::string(100000, 'c'));
}

TEST(HttpClient, BodyLargerThanTheCapIsAnErrorNamingTheCap) {
    HttpServer server([](const SeenRequest& r) {
        Reply reply = ok(std::string(r.target == "/small" ? 1024 : 1025, 'b'));
        reply.chunked = r.target == "/chunked";
        return reply;
    });
    auto results =
        test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<HttpResult>> {
            auto options = plain_options();
            options.body_limit = 1024;
            auto client = make_client(ex, options);
            std::vector<HttpResult> out;
            out.push_back(co_await client->get(server.url("/small")));
            out.push_back(co_await client->get(server.url("/large")));
            out.push_back(co_await client->get(server.url("/chunked")));
            co_return out;
        });
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->body.size(), 1024u);
    for (int i : {1, 2}) {
        ASSERT_FALSE(results[i]);
        EXPECT_EQ(results[i].error().kind, HttpErrorKind::TooLarge);
        EXPECT_THAT(describe(results[i].error()), HasSubstr("limit of 1 KiB"));
        EXPECT_EQ(results[i].error().status, 200u);
    }
}

TEST(HttpClient, DefaultCapIsSixteenMebibytes) {
    EXPECT_EQ(HttpClientOptions{}.body_limit, 16u * 1024 * 1024);
    HttpServer server([](const SeenRequest&) {
        Reply reply;
        reply.raw = "HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n";
        return reply;
    });
    auto result = test::get_once(plain_options(), server.url("/"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpErrorKind::TooLarge) << describe(result.error());
    EXPECT_THAT(describe(result.error()), HasSubstr("limit of 16 MiB"));
}

TEST(HttpClient, DeadlineEndsARequestToAStalledPeer) {
    test::SilentServer silent;
    HttpServer stalls([](const SeenRequest& r) {
        Reply reply = ok(std::string(100, 'x'));
        reply.stall = r.target == "/never";
        reply.stall_after_head = r.target == "/head-only";
        return reply;
    });
    struct Case {
        std::string url;
        std::optional<unsigned> status;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(silent.port()) + "/", std::nullopt},
        // TLS handshake to a peer that never speaks.
        {"https://127.0.0.1:" + std::to_string(silent.port()) + "/", std::nullopt},
        {stalls.url("/never"), std::nullopt},
        {stalls.url("/head-only"), 200u},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        auto options = plain_options();
        options.timeout = 200ms;
        auto result = test::get_once(options, c.url);
        const auto took = test::elapsed_since(start);
        ASSERT_FALSE(result) << c.url;
        EXPECT_EQ(result.error().kind, HttpErrorKind::Timeout) << describe(result.error());
        EXPECT_EQ(result.error().status, c.status) << c.url;
        EXPECT_THAT(describe(result.error()), HasSubstr("within 200 ms"));
        EXPECT_GE(took, 190ms);
        EXPECT_LT(took, 2s) << c.url;
    }
}

TEST(HttpClient, PerRequestTimeoutReplacesTheClientsOwn) {
    test::SilentServer silent;
    const auto start = std::chrono::steady_clock::now();
    auto options = plain_options();
    options.timeout = 30s;
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
    request.timeout = 100ms;
    auto result = test::request_once(options, request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpErrorKind::Timeout);
    EXPECT_LT(test::elapsed_since(start), 2s);
}

TEST(HttpClient, CancellingTheCallerEndsTheRequestAndTheClientStaysUsable) {
    test::SilentServer silent;
    HttpServer server([](const SeenRequest&) { return ok(); });
    const auto start = std::chrono::steady_clock::now();
    auto outcome = test::run_client(
        [&](asio::any_io_executor ex) -> asio::awaitable<std::pair<bool, HttpResult>> {
            using namespace asio::experimental::awaitable_operators;
            auto options = plain_options();
            options.timeout = 30s;
            auto client = make_client(ex, options);
            asio::steady_timer timer(ex, 100ms);
            auto raced =
                co_await (client->get("http://127.0.0.1:" + std::to_string(silent.port()) + "/") ||
                          timer.async_wait(asio::use_awaitable));
            co_return std::pair{raced.index() == 1, co_await client->get(server.url("/after"))};
        });
    EXPECT_TRUE(outcome.first);
    EXPECT_LT(test::elapsed_since(start), 5s);
    ASSERT_TRUE(outcome.second) << describe(outcome.second.error());
    EXPECT_EQ(outcome.second->body, "hello");
}

TEST(HttpClient, ConnectionRefusedIsAConnectError) {
    const auto port = test::unused_port();
    auto result =
        test::get_once(plain_options(), "http://127.0.0.1:" + std::to_string(port) + "/x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpErrorKind::Connect);
    EXPECT_THAT(describe(result.error()), HasSubstr("127.0.0.1:" + std::to_string(port)));
}

TEST(HttpClient, MalformedAnswersAreProtocolErrorsAndCutAnswersIoErrors) {
    HttpServer server([](const SeenRequest& r) {
        Reply reply;
        if (r.target == "/garbage") reply.raw = "this is not http\r\n\r\n";
        if (r.target == "/cut") reply.raw = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
        if (r.target == "/nothing") reply.raw = "";
        return reply;
    });
    auto results =
        test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<HttpResult>> {
            auto client = make_client(ex);
            std::vector<HttpResult> out;
            for (const char* p : {"/garbage", "/cut", "/nothing"})
                out.push_back(co_await client->get(server.url(p)));
            co_return out;
        });
    ASSERT_FALSE(results[0]);
    EXPECT_EQ(results[0].error().kind, HttpErrorKind::Protocol) << describe(results[0].error());
    ASSERT_FALSE(results[1]);
    EXPECT_EQ(results[1].error().kind, HttpErrorKind::Io) << describe(results[1].error());
    EXPECT_EQ(results[1].error().status, 200u);
    ASSERT_FALSE(results[2]);
    EXPECT_EQ(results[2].error().kind, HttpErrorKind::Io) << describe(results[2].error());
    EXPECT_EQ(results[2].error().status, std::nullopt);
}

TEST(HttpClient, ErrorTextsHoldNoSecrets) {
    test::SilentServer silent;
    const auto refused = test::unused_port();
    const std::vector<std::string> urls = {
        "http://riot:hunter2@127.0.0.1:" + std::to_string(refused) + "/p?token=tok3n",
        "http://riot:hunter2@127.0.0.1:" + std::to_string(silent.port()) + "/p?token=tok3n",
        "http://riot:hunter2@127.0.0.1:" + std::to_string(silent.port()) +
            "/p?token=tok3n with blank",
        "ftp://riot:hunter2@127.0.0.1/p?token=tok3n",
    };
    for (const auto& url : urls) {
        auto options = plain_options();
        options.timeout = 100ms;
        HttpRequest request;
        request.url = url;
        request.basic_auth = BasicAuth{"riot", "pa55word"};
        request.headers.push_back({std::string("x-api-key"), std::string("k3y-value")});
        auto result = test::request_once(options, request);
        ASSERT_FALSE(result) << url;
        const auto text = describe(result.error());
        for (const char* secret : {"hunter2", "tok3n", "token", "pa55word", "k3y-value", "/p"}) {
            EXPECT_THAT(text, Not(HasSubstr(secret))) << url;
        }
    }
}

TEST(HttpClient, HeaderValuesThatCouldInjectFieldsAreRefused) {
    HttpServer server([](const SeenRequest&) { return ok(); });
    const std::vector<HttpHeader> headers = {
        HttpHeader{std::string("mcp-session-id"), std::string("abc\r\nX-Injected: 1")}};
    auto result = test::get_once(plain_options(), server.url("/"), headers);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpErrorKind::InvalidRequest);
    EXPECT_THAT(describe(result.error()), HasSubstr("mcp-session-id"));
    EXPECT_THAT(describe(result.error()), Not(HasSubstr("Injected")));
    EXPECT_TRUE(server.requests().empty());
}

// Every header made from outside text is checked against what a field can hold before it is
// set: credentials given or taken from the URL's user-info, the host, a header such as a session
// id. Too long is an error naming the header; nothing throws and nothing is sent.
TEST(HttpClient, HeadersTooLongForAFieldAreRefusedBeforeAnythingIsSent) {
    HttpServer server([](const SeenRequest&) { return ok(); });
    const std::string huge(49'200, 'p');
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        HttpRequest request;
        const char* header;
    };
    std::vector<Case> cases;
    cases.push_back({"user-info",
                     {.url = "http://riot:" + huge + "@127.0.0.1:" + port + "/mcp"},
                     "Authorization"});
    cases.push_back({"credentials",
                     {.url = server.url("/"), .basic_auth = BasicAuth{"riot", huge}},
                     "Authorization"});
    cases.push_back({"session id",
                     {.url = server.url("/"),
                      .headers = {{std::string("mcp-session-id"), std::string(65'534, 's')}}},
                     "mcp-session-id"});
    cases.push_back(
        {"host", {.url = "http://" + std::string(65'534, 'h') + ":" + port + "/"}, "Host"});
    for (auto& c : cases) {
        auto result = test::request_once(plain_options(), std::move(c.request));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind, HttpErrorKind::InvalidRequest) << c.name;
        const auto text = describe(result.error());
        EXPECT_THAT(text, HasSubstr(std::string("the value of header ") + c.header + " is "))
            << c.name;
        EXPECT_THAT(text, HasSubstr("over the limit of 65533 bytes")) << c.name;
        EXPECT_THAT(text, Not(HasSubstr("pppp"))) << c.name;
    }
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace qf::net
