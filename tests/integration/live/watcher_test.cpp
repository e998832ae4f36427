/*
 * Integration tests for the live watcher. Each test runs `run_live_watcher` on a strand of a
 * background IO thread against a fake live game that uses certificates from a test CA. The test
 * drives the watcher by publishing client presence values and reads what it sends through a
 * snapshot receiver. The fixture owns the presence publisher and the receiver, and dropping both
 * lets the watcher task end, which `stop` checks through the future returned by `co_spawn`. The
 * tests check request counts at the fake game, the values sent (a snapshot or the empty value),
 * the pause chosen after each reading, and the lines written to stderr.
 */
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>

#include "fake_live_game.hpp"
#include "lcu_peer.hpp"
#include "lcu_test_util.hpp"
#include "live/watcher.hpp"
#include "test_pki.hpp"

namespace qf::live {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::FakeLiveGame;

// The test CA and a server certificate it issued, and one of another CA; made once.
struct Pki {
    // Declared before `certs`, so the directory exists when the certificates are written into its
    // path.
    lcu::test::TempDir dir;
    lcu::test::TestCertificates certs{dir.path()};
};

Pki& pki() {
    // A function-local static, built on the first call and shared by every test in the process.
    static Pki p;
    return p;
}

// The ranked capture with the player at this machine (Zyra, entry 4) dead.
std::string ranked_with_player_dead() {
    // Entry 4 is changed in place and the document is serialized again; the check below makes sure
    // the edit lands on Zyra and not on some other player.
    boost::json::value doc = boost::json::parse(test::capture("allgamedata_11.21_ranked_00.json"));
    auto& zyra = doc.at("allPlayers").as_array().at(4).as_object();
    EXPECT_EQ(zyra.at("championName"), "Zyra");
    zyra["isDead"] = true;
    return boost::json::serialize(doc);
}

// Every pause defaults to an hour, so a poll follows only a publish unless a test shortens one
// pause. This is how the pause tests tell which pause the watcher chose.
struct WatcherRun {
    std::string base_url;  // empty: the fake game's
    milliseconds no_game = 1h;
    milliseconds in_game = 1h;
    milliseconds dead = 1h;
    milliseconds request_timeout = 3s;
};

class LiveWatcherTest : public ::testing::Test {
protected:
    void TearDown() override { stop(); }

    void start(WatcherRun setup = {}) {
        // Stopping first means a `start` inside a test loop never leaves the previous watcher
        // running.
        stop();
        // Presence starts as false, so the watcher makes no request until `true` is published.
        auto [publisher, presence_rx] = runtime::make_watch(false);
        auto [snapshots, receiver] = make_live_snapshots();
        presence.emplace(std::move(publisher));
        readings.emplace(std::move(receiver));
        LiveWatcherConfig config{
            .base_url = setup.base_url.empty() ? game.base_url() : setup.base_url,
            .no_game_pause = setup.no_game,
            .in_game_pause = setup.in_game,
            .dead_pause = setup.dead,
            .presence = std::move(presence_rx),
            .snapshots = std::move(snapshots),
            .request_timeout = setup.request_timeout,
        };
        // `use_future` turns the task's end into `done`, which `ended` and `stop` wait on.
        done = boost::asio::co_spawn(boost::asio::make_strand(io.executor()),
                                     run_live_watcher(std::move(config)), boost::asio::use_future);
    }

    // Lets the watcher go: with neither publisher nor receiver it ends at its next wait or send.
    void stop() {
        presence.reset();
        readings.reset();
        // `done` is invalid when nothing was started, and it is cleared after the wait, so a
        // second `stop` from `TearDown` does not wait again.
        if (done.valid()) {
            EXPECT_TRUE(ended(5s)) << "the watcher did not end";
            done = {};
        }
    }

    void publish(bool value) { presence->send(value); }

    // The next value sent, if one comes within `timeout`.
    std::optional<LiveSnapshot> next(milliseconds timeout = 5s) {
        // The outer optional tells whether anything was sent. A held but empty `LiveSnapshot` is
        // the empty value, so `nullopt` and the empty value stay distinct.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            if (auto value = readings->try_receive()) return value;
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(2ms);
        }
    }

    GameSnapshot next_snapshot() {
        auto value = next();
        // `!value` means nothing arrived; `!*value` means the empty value arrived.
        if (!value || !*value) {
            ADD_FAILURE() << (value ? "the empty value came instead of a snapshot"
                                    : "no snapshot came");
            return {};
        }
        return std::move(**value);
    }

    void expect_empty_value() {
        auto value = next();
        ASSERT_TRUE(value.has_value()) << "nothing was sent";
        EXPECT_FALSE(value->has_value()) << "a snapshot came instead of the empty value";
    }

    // Silence for this short window is taken as nothing sent; a later value would go unseen.
    void expect_nothing_sent(milliseconds wait = 150ms) {
        EXPECT_FALSE(next(wait).has_value()) << "a value was sent";
    }

    bool ended(milliseconds timeout) { return done.wait_for(timeout) == std::future_status::ready; }

    // The captured stderr is read afresh on each call, so the count grows as the watcher logs.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(log.text());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    bool wait_log_lines(std::size_t count, milliseconds timeout = 5s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (log_lines().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // Declared before `local_ca`, which is handed this string's address for the environment
    // variable.
    std::string ca = pki().certs.ca.string();
    net::test::ScopedEnv local_ca{"QUILLFORGE_LOCAL_CA", &ca};
    lcu::test::StderrCapture log;
    lcu::test::IoThread io;
    FakeLiveGame game{pki().certs.server_cert, pki().certs.server_key};
    // Both are optional so `stop` can drop them, and that is what lets the watcher end.
    std::optional<runtime::WatchSender<bool>> presence;
    std::optional<LiveSnapshotReceiver> readings;
    std::future<void> done;
};

TEST_F(LiveWatcherTest, AsksNothingWhileTheClientIsAbsent) {
    game.answer_json(test::capture("allgamedata_11.21_ranked_00.json"));
    start();
    expect_nothing_sent();
    publish(false);
    expect_nothing_sent();
    EXPECT_EQ(game.requests(), 0u);

    // The publisher gone: the task ends, and the receiver sees the end of the channel.
    presence.reset();
    // `receive` run on the IO thread yields `nullopt` once the channel has ended.
    ASSERT_TRUE(ended(5s));
    EXPECT_EQ(lcu::test::run_on(io, readings->receive()), std::nullopt);
    EXPECT_EQ(log.text(), "");
}

TEST_F(LiveWatcherTest, SendsEverySnapshotAndTheEmptyValueOnceAfterEachGame) {
    // Trailing slashes are added to the base URL, yet every seen target below is the bare path.
    start({.base_url = game.base_url() + "///"});

    publish(true);  // no game yet: the first poll sends the empty value
    expect_empty_value();
    publish(true);  // an equal value ends the pause too
    // Waiting for the second request proves the poll ran, so the silence that follows shows the
    // empty value is not sent twice.
    ASSERT_TRUE(game.wait_requests(2));
    expect_nothing_sent();

    game.answer_json(test::capture("allgamedata_11.21_ranked_00.json"));
    publish(true);
    const GameSnapshot first = next_snapshot();
    EXPECT_EQ(first.active_index, 4u);
    ASSERT_EQ(first.players.size(), 10u);
    EXPECT_EQ(first.players[4].champion_name, "Zyra");
    EXPECT_EQ(first.players[4].role, Role::utility);
    EXPECT_EQ(first.gold_in_hand, 1605u);
    publish(true);
    EXPECT_EQ(next_snapshot(), first);  // sent again, unchanged

    publish(false);  // the client went away during the game
    expect_empty_value();
    publish(false);
    expect_nothing_sent();
    // Four requests: two polls with no game and two with the game. The publishes of `false` made
    // none.
    EXPECT_EQ(game.requests(), 4u);

    publish(true);
    EXPECT_EQ(next_snapshot(), first);
    game.answer_status(404);  // the game ended
    publish(true);
    expect_empty_value();
    publish(true);
    // Three more requests: the snapshot, the 404 that sends the empty value, and one further 404
    // that sends nothing.
    ASSERT_TRUE(game.wait_requests(7));
    expect_nothing_sent();

    const auto seen = game.seen();
    ASSERT_EQ(seen.size(), 7u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/liveclientdata/allgamedata");
        EXPECT_EQ(request.header("User-Agent"), "quillforge/0.1.4");
        EXPECT_EQ(request.body, "");
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(LiveWatcherTest, PausesAfterEachPollAsTheReadingSays) {
    struct Case {
        const char* what;
        std::string body;
        unsigned status;
        // A pointer to member picks which of the three pauses this case shortens.
        milliseconds WatcherRun::*short_pause;
        bool game;
    };
    const Case cases[] = {
        {"no game", "{}", 404, &WatcherRun::no_game, false},
        {"player alive", test::capture("allgamedata_11.21_ranked_00.json"), 200,
         &WatcherRun::in_game, true},
        {"player dead", ranked_with_player_dead(), 200, &WatcherRun::dead, true},
        {"spectating, no active player", test::capture("allgamedata_2020_spectate.json"), 200,
         &WatcherRun::in_game, true},
        {"an empty answer", "{}", 200, &WatcherRun::in_game, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game.answer_json(c.body, c.status);
        WatcherRun setup;
        // Only this pause drops to 20 ms; the other two stay at an hour.
        setup.*c.short_pause = 20ms;
        const std::size_t before = game.requests();
        start(setup);
        publish(true);
        // Polls follow one another only when the short pause is the one chosen.
        EXPECT_TRUE(game.wait_requests(before + 4, 3s));
        if (c.game) {
            for (int i = 0; i < 4; ++i) {
                auto value = next();
                ASSERT_TRUE(value && *value);
                if (c.short_pause == &WatcherRun::dead) {
                    EXPECT_TRUE((*value)->players.at(4).is_dead);
                }
            }
        } else {
            // With no game the polls go on, but the empty value is sent only once.
            expect_empty_value();
            expect_nothing_sent(50ms);
        }
        stop();
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(LiveWatcherTest, ErrorsAreLoggedAtEveryPollAndCountAsNoGame) {
    auto reply = [](unsigned status, std::string body) {
        net::test::Reply r;
        r.status = status;
        r.body = std::move(body);
        return r;
    };
    net::test::Reply cut = reply(200, R"({"activePlayer":null})");
    // The head arrives and then the body never does, so the 300 ms request bound cuts the body
    // read short.
    cut.stall_after_head = true;
    struct Case {
        const char* what;
        net::test::Reply reply;
        std::string line;  // the whole line, or its start when `prefix`
        bool prefix;
    };
    const std::string json_body =
        "quillforge: could not read a JSON body out of the live "
        "client's response: ";
    const Case cases[] = {
        {"500", reply(500, "{}"),
         "quillforge: the live client answered 500 for /liveclientdata/allgamedata", false},
        {"401", reply(401, ""),
         "quillforge: the live client answered 401 for /liveclientdata/allgamedata", false},
        {"not JSON", reply(200, R"({"allPlayers":)"), json_body, true},
        {"body cut short", cut, json_body, true},
        {"JSON null", reply(200, "null"),
         "quillforge: could not read the live game data out of the live client's response: "
         "invalid type: null, expected struct RawAllGameData",
         false},
        {"not the answer", reply(200, R"({"allPlayers":[{"level":-1}]})"),
         "quillforge: could not read the live game data out of the live client's response: "
         "invalid value: integer `-1`, expected u32",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game.answer(c.reply);
        const std::size_t before = log_lines().size();
        start({.request_timeout = 300ms});
        publish(true);
        expect_empty_value();
        // Each poll writes its own line, even though the empty value is sent only for the first.
        ASSERT_TRUE(wait_log_lines(before + 1));
        publish(true);
        ASSERT_TRUE(wait_log_lines(before + 2));
        expect_nothing_sent(50ms);
        const auto lines = log_lines();
        // Exactly two lines: one per poll, and none for the empty value itself.
        ASSERT_EQ(lines.size(), before + 2);
        for (std::size_t i = before; i < lines.size(); ++i) {
            if (c.prefix) {
                EXPECT_EQ(lines[i].substr(0, c.line.size()), c.line);
            } else {
                EXPECT_EQ(lines[i], c.line);
            }
        }
        stop();
    }
}

TEST_F(LiveWatcherTest, AStalledGameIsNoGameOnceTheRequestBoundPasses) {
    net::test::Reply stall;
    stall.stall = true;
    game.answer(stall);
    start({.request_timeout = 400ms});
    const auto began = std::chrono::steady_clock::now();
    publish(true);
    expect_empty_value();
    const auto took = std::chrono::steady_clock::now() - began;
    // Allows 50 ms below the 400 ms bound. A timeout counts as no game and writes no line.
    EXPECT_GE(took, 350ms);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(log.text(), "");
}

TEST_F(LiveWatcherTest, ARefusedConnectionIsNoGameWithoutALine) {
    // An unused port refuses the connection, which is treated as no game and logged nowhere.
    start({.base_url = "https://127.0.0.1:" + std::to_string(net::test::unused_port())});
    publish(true);
    expect_empty_value();
    publish(true);
    expect_nothing_sent();
    EXPECT_EQ(log.text(), "");
}

TEST_F(LiveWatcherTest, AResetDuringTheHandshakeIsNoGameWithoutALine) {
    // The certificate is never seen: nothing was refused, so there is nothing to say.
    net::test::ResettingServer resetting;
    start({.base_url = "https://127.0.0.1:" + std::to_string(resetting.port())});
    publish(true);
    expect_empty_value();
    for (std::size_t polls = 2; polls <= 3; ++polls) {
        publish(true);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // No value is sent after the first, so the connection count is the only sign that each
        // publish made a poll.
        while (resetting.connections() < polls && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_GE(resetting.connections(), polls);
    }
    expect_nothing_sent();
    EXPECT_EQ(log.text(), "");
}

TEST_F(LiveWatcherTest, AFullQueueHoldsTheWatcherWithoutPolling) {
    game.answer_json(test::capture("allgamedata_11.21_practice_01.json"));
    // A 1 ms in-game pause keeps polling as fast as sends allow.
    start({.in_game = 1ms});
    publish(true);
    // Eight readings fill the queue; the ninth waits in its send.
    ASSERT_TRUE(game.wait_requests(9));
    std::this_thread::sleep_for(200ms);
    // After 200 ms still nine requests: the watcher blocked in its send makes no new request.
    EXPECT_EQ(game.requests(), 9u);

    ASSERT_TRUE(readings->try_receive().has_value());
    // Taking one reading frees a slot, so the ninth send completes, a tenth poll runs, and that
    // poll waits in its own send.
    ASSERT_TRUE(game.wait_requests(10));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(game.requests(), 10u);
    // Eight remain queued: seven left after the take, plus the ninth that just went in.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(readings->try_receive().has_value());
}

TEST_F(LiveWatcherTest, EndsWithoutALineWhenTheReceiverIsGone) {
    game.answer_json(test::capture("allgamedata_11.21_practice_00.json"));
    start();
    publish(true);
    // The practice capture has the player at index 0.
    EXPECT_EQ(next_snapshot().active_index, 0u);
    readings.reset();
    publish(true);  // the poll's send fails
    ASSERT_TRUE(ended(5s));
    // The failed send ends the watcher, so there is no third request.
    EXPECT_EQ(game.requests(), 2u);
    EXPECT_EQ(log.text(), "");
}

TEST_F(LiveWatcherTest, ACertificateOfAnotherCaIsLoggedOnce) {
    FakeLiveGame stranger{pki().certs.other_cert, pki().certs.other_key};
    stranger.answer_json(test::capture("allgamedata_11.21_ranked_00.json"));
    start({.base_url = stranger.base_url()});
    publish(true);
    expect_empty_value();
    for (std::size_t polls = 2; polls <= 4; ++polls) {
        publish(true);
        // Connections are counted instead of requests, since the handshake fails before any
        // request is made.
        ASSERT_TRUE(stranger.wait_connections(polls));
    }
    expect_nothing_sent();
    EXPECT_EQ(stranger.requests(), 0u);
    const auto lines = log_lines();
    // Several polls fail the same way, but only one line is written.
    ASSERT_EQ(lines.size(), 1u) << log.text();
    // `rfind` from position 0 returns 0 only when the line starts with this text.
    EXPECT_EQ(lines[0].rfind("quillforge: the live client is not trusted: TLS handshake with "
                             "127.0.0.1:",
                             0),
              0u)
        << lines[0];
}

TEST_F(LiveWatcherTest, EndsWithALineWhenNoClientCanBeMade) {
    const std::string missing = (pki().dir / "missing.pem").string();
    // Points the trust anchor at a file that does not exist, overriding the fixture's value for
    // this test.
    net::test::ScopedEnv no_anchor{"QUILLFORGE_LOCAL_CA", &missing};
    start();
    publish(true);
    ASSERT_TRUE(ended(5s));
    EXPECT_EQ(lcu::test::run_on(io, readings->receive()), std::nullopt);
    EXPECT_EQ(game.requests(), 0u);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("quillforge: the live game cannot be followed: TLS setup: ", 0), 0u)
        << lines[0];
}

}  // namespace
}  // namespace qf::live
