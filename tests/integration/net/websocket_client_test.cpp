/*
 * Integration tests for the WebSocket client against loopback ws and wss servers. Each server's
 * behaviour is chosen by the text the client sends or by a WsBehaviour. Every test drives the
 * client in a coroutine through test::run_client, and the helpers reduce what happened to strings
 * or to an Attempt, so no client object escapes the io_context that ran it. One certificate,
 * issued once by a static test CA, serves every wss server. local_options pins that CA with short
 * set-up and close deadlines, which the timing tests measure against.
 */
#include "net/websocket_client.hpp"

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
using test::WsBehaviour;
using test::WsServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What a connection attempt gave, without the client (which must not outlive its io_context).
using Attempt = std::expected<void, HttpError>;

// Connects and closes straight away, returning only the outcome. close runs inside the coroutine,
// so the client is finished before run_client's io_context is destroyed.
asio::awaitable<Attempt> attempt(asio::any_io_executor ex, std::string url,
                                 WebSocketOptions options) {
    auto ws = co_await WebSocketClient::connect(ex, std::move(url), std::move(options));
    if (!ws) co_return std::unexpected(ws.error());
    co_await (*ws)->close();
    co_return Attempt{};
}

// Made on the first call and shared, so key generation happens once per run.
test::TestCa& ca() {
    static test::TestCa c{"quillforge websocket test root"};
    return c;
}

// The leaf is issued once on the first call and copied into each ServerTls, so every wss server
// presents the same certificate.
test::ServerTls server_tls() {
    static const test::Issued issued = ca().issue({});
    return test::ServerTls{issued.cert_pem, issued.key_pem, {}, {}};
}

// The 300 ms close_timeout is the bound CloseIsBoundedWhenThePeerNeverAnswers measures (250 ms to
// 1.5 s). The 2 s setup_timeout keeps a failed connect from hanging a test.
WebSocketOptions local_options() {
    WebSocketOptions o;
    o.tls = TlsPolicy::pinned_root(ca().pem());
    o.setup_timeout = 2s;
    o.close_timeout = 300ms;
    return o;
}

// Text of each read until the connection ends, "<end>" for its end, or the error text.
asio::awaitable<std::vector<std::string>> read_all(WebSocketClient& ws, int most = 10) {
    // most caps the number of reads, so a peer that keeps sending cannot keep this loop going; ten
    // texts with no end simply return ten entries.
    std::vector<std::string> out;
    for (int i = 0; i < most; ++i) {
        auto message = co_await ws.read_text();
        if (!message) {
            out.push_back("error: " + describe(message.error()));
            break;
        }
        if (!*message) {
            out.push_back("<end>");
            break;
        }
        out.push_back(**message);
    }
    co_return out;
}

// What `exchange` gives with a client connected to `server`, over ws and over wss; a text that
// cannot be sent ends it with "write: <error>", a failed connection is "connect: <error>".
template <class Exchange>
void for_both_schemes(Exchange exchange, const std::vector<std::string>& expected,
                      const WebSocketOptions& options = local_options()) {
    // A fresh server for each scheme. tls picks plain ws or wss with the shared certificate, and
    // the scheme labels any mismatch.
    for (bool tls : {false, true}) {
        WsServer server({}, tls ? std::optional(server_tls()) : std::nullopt);
        auto seen = test::run_client(
            [&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
                auto ws = co_await WebSocketClient::connect(ex, server.url(), options);
                if (!ws) co_return std::vector<std::string>{"connect: " + describe(ws.error())};
                co_return co_await exchange(**ws);
            });
        EXPECT_EQ(seen, expected) << (tls ? "wss" : "ws");
    }
}

// Each text selects a server reply: an echo, a binary frame followed by after-binary, a ping
// followed by after-ping, or a Close. The expected list shows read_text passes over the binary
// frame and the ping and returns only the text after each. After sending close the loop stops
// without reading, and read_all turns the peer's Close into <end>.
TEST(WebSocketClient, EchoesOverWsAndWssAndEndsOnThePeersClose) {
    for_both_schemes(
        [](WebSocketClient& ws) -> asio::awaitable<std::vector<std::string>> {
            std::vector<std::string> out;
            for (const char* text : {R"([5,"OnJsonApiEvent_lol-champ-select_v1_session"])",
                                     "binary then after-binary", "ping then after-ping", "close"}) {
                auto written = co_await ws.write_text(text);
                if (!written)
                    co_return std::vector<std::string>{"write: " + describe(written.error())};
                if (std::string_view(text) == "close") break;
                auto message = co_await ws.read_text();
                out.push_back(message && *message ? **message : "?");
            }
            auto rest = co_await read_all(ws);
            out.insert(out.end(), rest.begin(), rest.end());
            // Reading after the end stays at the end.
            auto again = co_await ws.read_text();
            out.push_back(again && !*again ? "<still end>" : "?");
            co_await ws.close();
            co_return out;
        },
        {R"([5,"OnJsonApiEvent_lol-champ-select_v1_session"])", "after-binary", "after-ping",
         "<end>", "<still end>"});
}

// Once the peer's Close has arrived the connection has ended normally, even when the peer then
// resets it rather than finishing the closing handshake.
TEST(WebSocketClient, APeersCloseFollowedByAResetEndsTheConnectionNormally) {
    for_both_schemes(
        [](WebSocketClient& ws) -> asio::awaitable<std::vector<std::string>> {
            if (auto written = co_await ws.write_text("close then reset"); !written)
                co_return std::vector<std::string>{"write: " + describe(written.error())};
            co_return co_await read_all(ws);
        },
        {"<end>"});
}

// A peer that sends its Close and then holds the connection open, neither answering nor ending
// it: the closing handshake is given the set-up deadline, after which the connection has ended
// normally.
TEST(WebSocketClient, APeerThatHoldsTheConnectionAfterItsCloseIsLeftAtTheSetUpDeadline) {
    // With 400 ms, the thresholds below (350 ms and 1.5 s) bracket the deadline. Ending sooner
    // would mean the wait was skipped; ending far later would mean this deadline did not bound it.
    auto options = local_options();
    options.setup_timeout = 400ms;
    for_both_schemes(
        [](WebSocketClient& ws) -> asio::awaitable<std::vector<std::string>> {
            if (auto written = co_await ws.write_text("close then hold"); !written)
                co_return std::vector<std::string>{"write: " + describe(written.error())};
            const auto start = std::chrono::steady_clock::now();
            auto out = co_await read_all(ws);
            const auto took = test::elapsed_since(start);
            out.push_back(took < 350ms  ? "before the deadline"
                          : took < 1.5s ? "at the deadline"
                                        : "long after the deadline");
            co_return out;
        },
        {"<end>", "at the deadline"}, options);
}

TEST(WebSocketClient, SendsBasicAuthOnTheUpgradeAndReportsARefusal) {
    // The first WsBehaviour field is the Authorization value the server accepts, so the second
    // attempt with another password is refused.
    const std::string expected = basic_authorization("riot", "pw");
    WsServer server(WsBehaviour{expected, false, false}, server_tls());
    auto outcomes =
        test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<Attempt>> {
            std::vector<Attempt> out;
            auto good = local_options();
            good.basic_auth = BasicAuth{"riot", "pw"};
            out.push_back(co_await attempt(ex, server.url(), good));
            auto bad = local_options();
            bad.basic_auth = BasicAuth{"riot", "wrong"};
            out.push_back(co_await attempt(ex, server.url(), bad));
            co_return out;
        });
    ASSERT_TRUE(outcomes[0]) << describe(outcomes[0].error());
    ASSERT_FALSE(outcomes[1]);
    // The refusal keeps the HTTP status, and the description carries the status line.
    EXPECT_EQ(outcomes[1].error().kind, HttpErrorKind::UpgradeRefused);
    EXPECT_EQ(outcomes[1].error().status, 401u);
    EXPECT_THAT(describe(outcomes[1].error()), HasSubstr("401 Unauthorized"));
    EXPECT_THAT(describe(outcomes[1].error()), ::testing::Not(HasSubstr("d3Jvbmc")));

    // Both attempts reached the server, so two upgrades are logged. The first shows the target,
    // Host with the port, and no User-Agent.
    const auto upgrades = server.upgrades();
    ASSERT_EQ(upgrades.size(), 2u);
    EXPECT_EQ(upgrades[0].header("authorization"), "Basic cmlvdDpwdw==");
    EXPECT_EQ(upgrades[0].target, "/");
    EXPECT_EQ(upgrades[0].header("host"), "127.0.0.1:" + std::to_string(server.port()));
    // No header beyond the handshake's own and ours.
    EXPECT_EQ(upgrades[0].header("user-agent"), std::nullopt);
}

// Credentials too long for a header are an error before anything is sent; nothing throws.
TEST(WebSocketClient, AnAuthorizationTooLongForAHeaderIsRefusedBeforeConnecting) {
    WsServer server({}, server_tls());
    auto outcome = test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<Attempt> {
        auto options = local_options();
        // riot: plus 49,200 bytes is 49,205 bytes. Base64 turns that into 16,402 groups of four,
        // or 65,608 bytes, and the Basic prefix adds 6, giving the 65,614 in the message.
        options.basic_auth = BasicAuth{"riot", std::string(49'200, 'p')};
        co_return co_await attempt(ex, server.url(), options);
    });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, HttpErrorKind::InvalidRequest);
    EXPECT_EQ(describe(outcome.error()),
              "the value of header Authorization is 65614 bytes long, over the limit of 65533 "
              "bytes");
    // Zero connections shows the length check ran before dialling.
    EXPECT_EQ(server.connections(), 0u);
}

TEST(WebSocketClient, SetUpIsBoundedWhenThePeerStalls) {
    // The first peer accepts wss but stalls the upgrade; the second is a SilentServer. Both must
    // end with the same Timeout text at the 200 ms setup_timeout.
    WsServer stalls_upgrade(WsBehaviour{std::nullopt, true, false}, server_tls());
    test::SilentServer silent;
    const std::vector<std::pair<std::string, unsigned short>> urls = {
        {stalls_upgrade.url(), stalls_upgrade.port()},
        {"wss://127.0.0.1:" + std::to_string(silent.port()) + "/", silent.port()}};
    for (const auto& [url, port] : urls) {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<Attempt> {
            auto options = local_options();
            options.setup_timeout = 200ms;
            co_return co_await attempt(ex, url, options);
        });
        const auto took = test::elapsed_since(start);
        ASSERT_FALSE(outcome) << url;
        EXPECT_EQ(outcome.error().kind, HttpErrorKind::Timeout) << describe(outcome.error());
        EXPECT_EQ(describe(outcome.error()), "no WebSocket connection to 127.0.0.1:" +
                                                 std::to_string(port) + " within 200 ms");
        // At least the deadline, less 10 ms of slack, and well below the 2 s setup_timeout that
        // local_options would otherwise give.
        EXPECT_GE(took, 190ms);
        EXPECT_LT(took, 2s);
    }
}

TEST(WebSocketClient, CloseIsBoundedWhenThePeerNeverAnswers) {
    // The third WsBehaviour field makes the server leave the Close unanswered, so close() can only
    // end at close_timeout (300 ms).
    WsServer server(WsBehaviour{std::nullopt, false, true}, server_tls());
    auto took = test::run_client(
        [&](asio::any_io_executor ex) -> asio::awaitable<std::chrono::steady_clock::duration> {
            auto ws = co_await WebSocketClient::connect(ex, server.url(), local_options());
            if (!ws) throw std::runtime_error(describe(ws.error()));
            co_await (*ws)->write_text("hello");
            // One echo round trip first, so the connection is fully working before close is timed.
            co_await (*ws)->read_text();
            const auto start = std::chrono::steady_clock::now();
            co_await (*ws)->close();
            co_return test::elapsed_since(start);
        });
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 1500ms);
}

// && runs read_all and closer together and waits for both. closer closes after 50 ms while a read
// is pending; that read must end as <end>, not as an error, and a write after close must fail.
TEST(WebSocketClient, CloseEndsAPendingReadAndLaterWritesFail) {
    WsServer server({}, server_tls());
    auto outcome = test::run_client(
        [&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
            using namespace asio::experimental::awaitable_operators;
            auto ws = co_await WebSocketClient::connect(ex, server.url(), local_options());
            if (!ws) throw std::runtime_error(describe(ws.error()));
            auto closer = [&]() -> asio::awaitable<void> {
                asio::steady_timer t(ex, 50ms);
                co_await t.async_wait(asio::use_awaitable);
                co_await (*ws)->close();
            };
            auto messages = co_await (read_all(**ws) && closer());
            auto write = co_await (*ws)->write_text("late");
            messages.push_back(write ? "written" : "write failed");
            co_return messages;
        });
    EXPECT_THAT(outcome, ElementsAre("<end>", "write failed"));
}

// || races a read with nothing coming against a 50 ms timer and cancels the loser. Index 1 means
// the timer won, so the pending read gave way to cancellation instead of holding the coroutine.
TEST(WebSocketClient, CancellingAReadEndsIt) {
    WsServer server({}, server_tls());
    auto outcome = test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<bool> {
        using namespace asio::experimental::awaitable_operators;
        auto ws = co_await WebSocketClient::connect(ex, server.url(), local_options());
        if (!ws) throw std::runtime_error(describe(ws.error()));
        asio::steady_timer t(ex, 50ms);
        auto raced = co_await ((*ws)->read_text() || t.async_wait(asio::use_awaitable));
        co_return raced.index() == 1;
    });
    EXPECT_TRUE(outcome);
}

// big N asks the server for an N-byte message. With message_limit 1024, exactly 1024 bytes is
// accepted and 1025 is refused. read_all records the refusal as one error entry and stops, so two
// strings come back.
TEST(WebSocketClient, MessagesOverTheCapAreRefused) {
    WsServer server({}, server_tls());
    auto seen = test::run_client(
        [&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
            auto options = local_options();
            options.message_limit = 1024;
            auto ws = co_await WebSocketClient::connect(ex, server.url(), options);
            if (!ws) throw std::runtime_error(describe(ws.error()));
            co_await (*ws)->write_text("big 1024");
            auto fits = co_await (*ws)->read_text();
            co_await (*ws)->write_text("big 1025");
            auto rest = co_await read_all(**ws);
            rest.insert(rest.begin(), fits && *fits ? std::to_string((*fits)->size()) : "?");
            co_return rest;
        });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "1024");
    EXPECT_THAT(seen[1], HasSubstr("larger than the limit of 1 KiB"));
}

TEST(WebSocketClient, ChecksThePeerWithTheTlsPolicy) {
    // A CA made only for this test. local_options pins ca(), not this one, so the chain has no
    // trusted anchor.
    test::TestCa stranger("not trusted");
    const auto issued = stranger.issue({});
    WsServer server({}, test::ServerTls{issued.cert_pem, issued.key_pem, {}, {}});
    auto outcome = test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<Attempt> {
        co_return co_await attempt(ex, server.url(), local_options());
    });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, HttpErrorKind::Untrusted);
    EXPECT_THAT(describe(outcome.error()), HasSubstr("certificate verify failed"));
}

TEST(WebSocketClient, RefusedConnectionAndBadUrlsAreErrors) {
    // unused_port gives a port nothing listens on, hence Connect. The https URL is refused as
    // InvalidUrl even though it names a host and port, because the client takes only ws and wss.
    const auto port = test::unused_port();
    auto outcomes =
        test::run_client([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<Attempt>> {
            std::vector<Attempt> out;
            out.push_back(co_await attempt(ex, "ws://127.0.0.1:" + std::to_string(port) + "/",
                                           local_options()));
            out.push_back(co_await attempt(ex, "https://127.0.0.1:1/", local_options()));
            co_return out;
        });
    ASSERT_FALSE(outcomes[0]);
    EXPECT_EQ(outcomes[0].error().kind, HttpErrorKind::Connect);
    ASSERT_FALSE(outcomes[1]);
    EXPECT_EQ(outcomes[1].error().kind, HttpErrorKind::InvalidUrl);
}

}  // namespace
}  // namespace qf::net
