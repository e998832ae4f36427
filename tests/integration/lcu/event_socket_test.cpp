// The event socket against the fake League client (Node's ws over https) and a stalled peer.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/json/serialize.hpp>

#include "lcu/event_socket.hpp"
#include "lcu_test_util.hpp"
#include "loopback_server.hpp"
#include "net/websocket_client.hpp"

namespace qf::lcu::test {
namespace {

using FrameResult = std::expected<std::optional<LcuEventFrame>, LcuError>;

// Each test points QUILLFORGE_LOCAL_CA at the test CA before it starts and unsets it afterwards,
// so a test that overwrites the variable does not affect the next one.
class EventSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("QUILLFORGE_LOCAL_CA", certs_.ca.c_str(), 1); }
    void TearDown() override { ::unsetenv("QUILLFORGE_LOCAL_CA"); }

    // Both helpers run the coroutine on the fixture's IO thread and block until it answers.
    std::expected<EventSocket, LcuError> connect(const Lockfile& lockfile,
                                                 EventSocketOptions options = {}) {
        return run_on(io_, connect_event_socket(io_.executor(), lockfile, options));
    }
    FrameResult next(EventSocket& socket) { return run_on(io_, next_event_frame(socket)); }

    // dir_ is declared before certs_ because certs_ writes its files under dir_'s path, and
    // members are built in declaration order.
    TempDir dir_;
    TestCertificates certs_{dir_.path()};
    IoThread io_;
};

TEST_F(EventSocketTest, SubscribesAndReadsFramesPassingOverOtherMessages) {
    FakeLeagueClient fake({.cert = certs_.server_cert, .key = certs_.server_key});
    auto socket = connect(Lockfile{1, fake.port(), "test-password", "https"});
    ASSERT_TRUE(socket.has_value()) << describe_lcu_error(socket.error());
    fake.wait_subscribed();

    // The binary message, the ping, the array [5,"x"] and the whitespace-only text are all sent
    // before the event. The first frame read is still the event, so each of them is passed over.
    fake.command({{"cmd", "binary"}});
    fake.command({{"cmd", "ping"}});
    fake.command({{"cmd", "text"}, {"text", "[5,\"x\"]"}});
    fake.command({{"cmd", "text"}, {"text", "  "}});
    fake.command({{"cmd", "event"},
                  {"uri", "/lol-champ-select/v1/session"},
                  {"eventType", "Update"},
                  {"data", {{"localPlayerCellId", 2}}}});
    auto frame = next(*socket);
    ASSERT_TRUE(frame.has_value() && frame->has_value());
    EXPECT_EQ((*frame)->uri, "/lol-champ-select/v1/session");
    EXPECT_EQ((*frame)->event_type, "Update");
    EXPECT_EQ(boost::json::serialize((*frame)->data), R"({"localPlayerCellId":2})");

    // Unlike [5,"x"] earlier, [8] is not passed over: it fails the read with "no payload".
    fake.command({{"cmd", "text"}, {"text", "[8]"}});
    auto bad = next(*socket);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(describe_lcu_error(bad.error()),
              "could not read an event frame out of the League client's response: no payload");

    // A Close message ends the socket without an error, and it stays ended.
    fake.command({{"cmd", "close"}});
    auto end = next(*socket);
    ASSERT_TRUE(end.has_value());
    EXPECT_FALSE(end->has_value());
    // A read after the end answers an empty optional again rather than an error.
    auto after = next(*socket);
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(after->has_value());
    // The socket is moved into close_event_socket and is not touched afterwards.
    run_on(io_, close_event_socket(std::move(*socket)));
}

// An upper-case "HTTP" protocol selects plain ws. An event sent without data reads as JSON null.
TEST_F(EventSocketTest, PlainProtocolUsesWs) {
    FakeLeagueClient fake({.plain = true});
    auto socket = connect(Lockfile{1, fake.port(), "test-password", "HTTP"});
    ASSERT_TRUE(socket.has_value()) << describe_lcu_error(socket.error());
    fake.wait_subscribed();
    fake.command({{"cmd", "event"}, {"uri", "/x"}, {"eventType", "Create"}});
    auto frame = next(*socket);
    ASSERT_TRUE(frame.has_value() && frame->has_value());
    EXPECT_EQ((*frame)->uri, "/x");
    EXPECT_TRUE((*frame)->data.is_null());
    // A dropped connection ends the socket, as a read failure or a plain end.
    fake.command({{"cmd", "drop"}});
    auto end = next(*socket);
    if (!end.has_value()) {
        EXPECT_EQ(end.error().kind, LcuErrorKind::SocketFailed);
    } else {
        EXPECT_FALSE(end->has_value());
    }
    run_on(io_, close_event_socket(std::move(*socket)));
}

// The refusal text names the wss URL and the 401 status, but neither the password nor the header
// value that carries it.
TEST_F(EventSocketTest, WrongPasswordIsRefusedWithoutShowingIt) {
    FakeLeagueClient fake({.cert = certs_.server_cert, .key = certs_.server_key});
    auto socket = connect(Lockfile{1, fake.port(), "wrong-secret", "https"});
    ASSERT_FALSE(socket.has_value());
    const std::string text = describe_lcu_error(socket.error());
    const std::string url = "wss://127.0.0.1:" + std::to_string(fake.port()) + "/";
    EXPECT_TRUE(text.starts_with("the champ select event socket failed: " + url + ": ")) << text;
    EXPECT_NE(text.find("401"), std::string::npos) << text;
    EXPECT_EQ(text.find("wrong-secret"), std::string::npos);
    EXPECT_EQ(text.find("cmevsOc8kv2mYw6kGDSuVRG"), std::string::npos);  // the Base64 credential
}

// A password too long for the Authorization header ends the attempt before anything is sent.
TEST_F(EventSocketTest, APasswordTooLongForAHeaderIsASocketFailure) {
    FakeLeagueClient fake({.cert = certs_.server_cert, .key = certs_.server_key});
    // The Authorization value grows by four Base64 bytes for every three input bytes, so 49,200
    // bytes of password reach 65,614 bytes. That is over the 65,533 limit, and no upgrade request
    // reaches the fake.
    auto socket = connect(Lockfile{1, fake.port(), std::string(49'200, 'p'), "https"});
    ASSERT_FALSE(socket.has_value());
    EXPECT_EQ(describe_lcu_error(socket.error()),
              "the champ select event socket failed: authorization header: the value of header "
              "Authorization is 65614 bytes long, over the limit of 65533 bytes");
    EXPECT_EQ(fake.count("upgrade"), 0u);
}

// The League client's Close ends the socket without an error, also when the client resets the
// connection while the closing handshake ends.
TEST_F(EventSocketTest, AClosePrecedingAResetEndsTheSocketWithoutAnError) {
    // WsServer is a bare loopback peer. The text written below is what it acts on: per the test's
    // name, a Close followed by a reset.
    net::test::WsServer peer;
    auto socket = connect(Lockfile{1, peer.port(), "test-password", "http"});
    ASSERT_TRUE(socket.has_value()) << describe_lcu_error(socket.error());
    ASSERT_TRUE(run_on(io_, socket->client().write_text("close then reset")));
    // The peer echoes the subscription, which is no event; then the Close.
    auto end = next(*socket);
    ASSERT_TRUE(end.has_value()) << describe_lcu_error(end.error());
    EXPECT_FALSE(end->has_value());
    run_on(io_, close_event_socket(std::move(*socket)));
}

// The fake presents a certificate from the other CA. Verification fails during the TLS handshake,
// so no upgrade request is ever counted.
TEST_F(EventSocketTest, ACertificateFromAnotherCaIsRefused) {
    FakeLeagueClient fake({.cert = certs_.other_cert, .key = certs_.other_key});
    auto socket = connect(Lockfile{1, fake.port(), "test-password", "https"});
    ASSERT_FALSE(socket.has_value());
    EXPECT_EQ(socket.error().kind, LcuErrorKind::SocketFailed);
    EXPECT_NE(socket.error().detail.find("certificate verify failed"), std::string::npos)
        << socket.error().detail;
    EXPECT_EQ(fake.count("upgrade"), 0u);
}

// The variable is overwritten after SetUp, and TearDown still unsets it. The unreadable anchor
// fails set-up before any connection is made.
TEST_F(EventSocketTest, ABrokenTrustAnchorFailsTheSetUp) {
    write_whole(dir_ / "empty.pem", "no certificate here\n");
    ::setenv("QUILLFORGE_LOCAL_CA", (dir_ / "empty.pem").c_str(), 1);
    FakeLeagueClient fake({.plain = true});
    // The TLS configuration is built for the plain scheme too.
    auto socket = connect(Lockfile{1, fake.port(), "test-password", "http"});
    ASSERT_FALSE(socket.has_value());
    EXPECT_TRUE(describe_lcu_error(socket.error())
                    .starts_with("the champ select event socket failed: TLS setup: "))
        << describe_lcu_error(socket.error());
}

// The socket listens but nothing ever accepts or answers. The 300 ms setup_timeout must end both
// the TLS and the plain attempt. At least 250 ms shows the attempt waited for the bound, and under
// 2 s shows the bound held.
TEST_F(EventSocketTest, AStalledPeerEndsTheAttemptWithinTheBound) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor stalled(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    stalled.listen();
    const auto port = stalled.local_endpoint().port();
    for (const char* protocol : {"https", "http"}) {
        const auto start = std::chrono::steady_clock::now();
        auto socket = connect(Lockfile{1, port, "pw", protocol}, {.setup_timeout = 300ms});
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(socket.has_value()) << protocol;
        EXPECT_EQ(socket.error().kind, LcuErrorKind::SocketFailed);
        EXPECT_GE(took, 250ms) << protocol;
        EXPECT_LT(took, 2s) << protocol;
    }
}

TEST_F(EventSocketTest, NobodyListening) {
    boost::asio::io_context io;
    // Binding to port 0 and then closing yields a port that was free a moment ago. Connecting to
    // it is refused, and the message must still begin with the wss URL.
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto port = probe.local_endpoint().port();
    probe.close();
    auto socket = connect(Lockfile{1, port, "pw", "https"});
    ASSERT_FALSE(socket.has_value());
    EXPECT_TRUE(describe_lcu_error(socket.error())
                    .starts_with("the champ select event socket failed: wss://127.0.0.1:" +
                                 std::to_string(port) + "/: "));
}

}  // namespace
}  // namespace qf::lcu::test
