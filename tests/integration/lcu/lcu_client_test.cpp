// Requests and champion keys against the fake League client over HTTPS with a test CA.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/json/serialize.hpp>

#include "lcu/champ_select.hpp"
#include "lcu/client.hpp"
#include "lcu_test_util.hpp"

namespace qf::lcu::test {
namespace {

// Every handle_champ_select_session call below must answer delivered, even when its champion
// lookup fails.
constexpr auto delivered = runtime::Delivery::delivered;

// fake_ is an optional so that it can be built in SetUp, once certs_ exists and the CA variable is
// set.
class LcuClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QUILLFORGE_LOCAL_CA", certs_.ca.c_str(), 1);
        fake_.emplace(
            FakeLeagueClient::Options{.cert = certs_.server_cert, .key = certs_.server_key});
    }
    void TearDown() override { ::unsetenv("QUILLFORGE_LOCAL_CA"); }

    // Each call makes a new client for the fake's port over https, so its champion key cache
    // starts empty.
    LcuClient client(std::string password = "test-password", LcuClientOptions options = {}) {
        auto made = make_lcu_client(
            io_.executor(), Lockfile{1, fake_->port(), std::move(password), "https"}, options);
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }

    std::expected<std::optional<boost::json::value>, LcuError> get(LcuClient& c, std::string path) {
        return run_on(io_, lcu_get(c, path));
    }

    TempDir dir_;
    TestCertificates certs_{dir_.path()};
    std::optional<FakeLeagueClient> fake_;
    IoThread io_;
};

// Only "http" in any letter case gives the plain scheme. An empty value, ws, httpx and anything
// else fall back to https. Nothing needs to listen on 2999, since only base_url is checked.
TEST_F(LcuClientTest, BaseUrlFollowsTheProtocolField) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https", "https"}, {"HTTP", "http"}, {"Http", "http"},
        {"", "https"},      {"ws", "https"},  {"httpx", "https"}};
    for (const auto& [protocol, scheme] : cases) {
        auto c = make_lcu_client(io_.executor(), Lockfile{1, 2999, "pw", std::string(protocol)});
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->base_url, std::string(scheme) + "://127.0.0.1:2999") << protocol;
    }
}

TEST_F(LcuClientTest, AnswersByStatus) {
    auto c = client();
    auto none = get(c, "/lol-champ-select/v1/session");
    ASSERT_TRUE(none.has_value());
    // A 404 on the session path answers an empty optional rather than an error.
    EXPECT_FALSE(none->has_value());  // 404: no session, no error

    fake_->command({{"cmd", "session"}, {"data", {{"timer", {{"phase", "PLANNING"}}}}}});
    auto session = get(c, "/lol-champ-select/v1/session");
    ASSERT_TRUE(session.has_value() && session->has_value());
    EXPECT_EQ(boost::json::serialize(**session), R"({"timer":{"phase":"PLANNING"}})");

    // A literal JSON null body is a present value that holds null, unlike the empty answer from
    // the 404.
    auto null = get(c, "/test/body/null");
    ASSERT_TRUE(null.has_value() && null->has_value());
    EXPECT_TRUE((*null)->is_null());

    // A 302 is not followed and counts as a bad status. A 204 has no body, so parsing hits EOF at
    // column 0. The garbage body fails where its text runs out.
    const std::pair<std::string, std::string> failures[] = {
        {"/test/status/500", "the League client answered 500 for /test/status/500"},
        {"/test/status/302", "the League client answered 302 for /test/status/302"},
        {"/test/status/204",
         "could not read a JSON body out of the League client's response: EOF while parsing a "
         "value at line 1 column 0"},
        {"/test/body/garbage",
         "could not read a JSON body out of the League client's response: EOF while parsing a "
         "value at line 1 column 5"},
    };
    for (const auto& [path, text] : failures) {
        auto answer = get(c, path);
        ASSERT_FALSE(answer.has_value()) << path;
        EXPECT_EQ(describe_lcu_error(answer.error()), text);
    }
}

// A 401 is reported as an ordinary bad status that names only the path.
TEST_F(LcuClientTest, WrongPasswordIsABadStatusWithoutThePassword) {
    auto c = client("not-the-password");
    auto answer = get(c, "/lol-champ-select/v1/session");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(describe_lcu_error(answer.error()),
              "the League client answered 401 for /lol-champ-select/v1/session");
}

// Making the client still succeeds because it opens no connection. The failure comes on the
// request as NotAnswering, with the base URL as its target, and the fake never counts the path.
TEST_F(LcuClientTest, AnotherCaIsRefused) {
    FakeLeagueClient other({.cert = certs_.other_cert, .key = certs_.other_key});
    auto made =
        make_lcu_client(io_.executor(), Lockfile{1, other.port(), "test-password", "https"});
    ASSERT_TRUE(made.has_value());
    auto answer = run_on(io_, lcu_get(*made, "/lol-champ-select/v1/session"));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, LcuErrorKind::NotAnswering);
    EXPECT_EQ(answer.error().target, made->base_url);
    EXPECT_NE(answer.error().detail.find("certificate verify failed"), std::string::npos)
        << answer.error().detail;
    EXPECT_EQ(other.count("/lol-champ-select/v1/session"), 0u);
}

TEST_F(LcuClientTest, NobodyListeningNamesTheBaseUrl) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto port = probe.local_endpoint().port();
    probe.close();
    auto made = make_lcu_client(io_.executor(), Lockfile{1, port, "secret-pw", "https"});
    auto answer = run_on(io_, lcu_get(*made, "/lol-champ-select/v1/session"));
    ASSERT_FALSE(answer.has_value());
    const std::string text = describe_lcu_error(answer.error());
    EXPECT_TRUE(text.starts_with(
        "the League client is not answering on https://127.0.0.1:" + std::to_string(port) + ": "))
        << text;
    // The error names the base URL only: neither the request path nor the password appears in it.
    EXPECT_EQ(text.find("/lol-champ-select"), std::string::npos);
    EXPECT_EQ(text.find("secret-pw"), std::string::npos);
}

// The 300 ms request timeout bounds the attempt, and 3 s leaves slack for a slow machine.
TEST_F(LcuClientTest, AStalledPeerEndsWithinTheRequestBound) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor stalled(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    auto made =
        make_lcu_client(io_.executor(), Lockfile{1, stalled.local_endpoint().port(), "pw", "https"},
                        {.timeout = std::chrono::milliseconds(300)});
    const auto start = std::chrono::steady_clock::now();
    auto answer = run_on(io_, lcu_get(*made, "/lol-champ-select/v1/session"));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, LcuErrorKind::NotAnswering);
    EXPECT_LT(took, std::chrono::seconds(3));
}

// The first lookup fetches the champion document and keeps the alias. The second lookup is served
// from the cache, so the fake counts one request.
TEST_F(LcuClientTest, ChampionKeysFromTheChampionDocumentsAreCached) {
    auto c = client();
    auto ahri = run_on(io_, lookup_champion_key(c, 103));
    ASSERT_TRUE(ahri.has_value() && ahri->has_value());
    EXPECT_EQ(**ahri, "Ahri");
    auto again = run_on(io_, lookup_champion_key(c, 103));
    ASSERT_TRUE(again.has_value() && again->has_value());
    EXPECT_EQ(**again, "Ahri");
    EXPECT_EQ(fake_->count("/lol-game-data/assets/v1/champions/103.json"), 1u);

    // An id the client does not know answers an empty optional rather than an error.
    auto unknown = run_on(io_, lookup_champion_key(c, 7777));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_FALSE(unknown->has_value());

    // Aliases are trimmed at both ends. An inner space, an ampersand or 33 characters make an
    // invalid key. A missing alias, a non-string alias, a blank alias or a non-object document all
    // count as no alias.
    const std::pair<boost::json::value, std::string> documents[] = {
        {{{"alias", "  Yasuo \n"}}, ""},
        {{{"alias", "Lee Sin"}}, "invalid champion key: \"Lee Sin\""},
        {{{"alias", "Nunu&Willump"}}, "invalid champion key: \"Nunu&Willump\""},
        {{{"alias", std::string(33, 'a')}},
         "invalid champion key: \"" + std::string(33, 'a') + "\""},
        {{{"name", "x"}}, "champion 9001 has no alias"},
        {{{"alias", 5}}, "champion 9001 has no alias"},
        {{{"alias", "   "}}, "champion 9001 has no alias"},
        {boost::json::array{1}, "champion 9001 has no alias"},
    };
    for (const auto& [doc, detail] : documents) {
        // A new client per document means no key cached earlier for 9001 hides the new document.
        // On failure its cache must stay empty.
        auto fresh = client();
        fake_->command({{"cmd", "champion"}, {"id", 9001}, {"doc", doc}});
        auto key = run_on(io_, lookup_champion_key(fresh, 9001));
        if (detail.empty()) {
            ASSERT_TRUE(key.has_value() && key->has_value());
            EXPECT_EQ(**key, "Yasuo");
            continue;
        }
        ASSERT_FALSE(key.has_value()) << detail;
        EXPECT_EQ(describe_lcu_error(key.error()),
                  "could not read a champion key out of the League client's response: " + detail);
        EXPECT_TRUE(fresh.champion_keys->keys.empty());
    }
}

// A lock whose champion cannot be looked up costs a log line and no status, every time it shows.
TEST_F(LcuClientTest, FailedLookupsAreLoggedAndRetried) {
    // The same session is handled three times. The fake first has no champion 7777 and then gives
    // it an invalid alias, so every lookup fails and logs one line each time.
    auto c = client();
    auto [tx, rx] = runtime::make_channel<LcuStatus>(lcu_events_capacity);
    StatusCollector statuses(io_.executor(), std::move(rx));
    ChampSelectTracker tracker;
    const ChampSelectSession s{1, {{1, 7777, "top"}}, {}, {"BAN_PICK"}};
    // The capture starts just before the handling, so its text holds only the lines logged by
    // these three calls.
    StderrCapture log;
    EXPECT_EQ(run_on(io_, handle_champ_select_session(c, tracker, s, tx)), delivered);
    EXPECT_EQ(run_on(io_, handle_champ_select_session(c, tracker, s, tx)), delivered);
    fake_->command({{"cmd", "champion"}, {"id", 7777}, {"doc", {{"alias", "Lee Sin"}}}});
    EXPECT_EQ(run_on(io_, handle_champ_select_session(c, tracker, s, tx)), delivered);
    EXPECT_EQ(log.text(),
              "quillforge: the client has no champion 7777\n"
              "quillforge: the client has no champion 7777\n"
              "quillforge: could not read a champion key out of the League client's response: "
              "invalid champion "
              "key: \"Lee Sin\"\n");
    EXPECT_EQ(statuses.next(), LcuStatus(LcuStatus::Entered{}));
    // The comp still lists 7777 although its key never resolved. After Entered and CompChanged, no
    // further status arrives within 200 ms: no Locked, and nothing repeated.
    EXPECT_EQ(statuses.next(), LcuStatus(LcuStatus::CompChanged{{7777}, {}}));
    EXPECT_EQ(statuses.next(200ms), std::nullopt);
}

}  // namespace
}  // namespace qf::lcu::test
