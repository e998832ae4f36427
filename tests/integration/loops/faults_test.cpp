// Faults of the League client and of a provider endpoint, end to end through the harness: a
// client that dies and leaves its lockfile, a lockfile and an endpoint whose credentials cannot
// be sent. Each leaves the page informed and every task running.
#include <chrono>
#include <iostream>
#include <thread>

#include "fake_live_game.hpp"
#include "loops_fixture.hpp"

namespace qf::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string too_long_password(49'200, 'p');
// What the check of the Authorization made from it says.
constexpr std::string_view too_long_authorization =
    "the value of header Authorization is 65614 bytes long, over the limit of 65533 bytes";

class FaultsTest : public LoopsTest {
protected:
    fs::path lockfile() const { return dir_ / "League" / "lockfile"; }

    // Replaces the lockfile at once, so that no search sees half of it.
    void replace_lockfile(std::uint16_t port, std::string_view password) {
        write_whole(dir_ / "League" / "next-lockfile", lcu::test::lockfile_text(port, password));
        fs::rename(dir_ / "League" / "next-lockfile", lockfile());
    }

    // Waits until the harness's log holds `text`.
    bool wait_for_log(std::string_view text, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (harness_->err().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // The player, alone, locks Zyra for support (her build file written first).
    void zyra_locks() {
        locks_alone(143, "Zyra", "utility",
                    live_build("Zyra", "utility", found("Zyra", "utility", 143)));
    }

    live::test::FakeLiveGame game_{certs_.server_cert, certs_.server_key};
};

TEST_F(FaultsTest, AClientThatDiesIsShownOfflineAndItsRestartConnected) {
    game_.answer_status(404);  // the client is there, no match yet
    start(game_.base_url());
    expect_events({"lcu:status"}, {{"lcu:status", {{"event", "clientConnected"}}}});
    lcu_->wait_subscribed();
    ASSERT_TRUE(game_.wait_requests(2)) << harness_->err();

    // The client process ends; its lockfile stays where it was.
    const auto died = Clock::now();
    lcu_->stop();
    const bj::value offline{{"event", "clientOffline"}, {"searched", {lockfile().string()}}};
    expect_events({"lcu:status"}, {{"lcu:status", offline}});
    const auto shown = Clock::now() - died;
    std::cout << "from the client's death to clientOffline: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(shown).count() << " ms\n";
    expect_client_status(offline);

    // The live game watcher stops polling; further failed attempts say nothing more.
    std::this_thread::sleep_for(200ms);
    const auto polls = game_.requests();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(game_.requests(), polls);
    EXPECT_FALSE(harness_->next_event("lcu:status", 100ms));

    // The client starts again, with a new port and password of its own.
    lcu_.emplace(FakeLeagueClient::Options{.cert = certs_.server_cert, .key = certs_.server_key});
    replace_lockfile(lcu_->port(), "test-password");
    expect_events({"lcu:status"}, {{"lcu:status", {{"event", "clientConnected"}}}});
    EXPECT_TRUE(game_.wait_requests(polls + 1)) << harness_->err();
}

// A client that dies may leave its lockfile broken rather than readable: once the connection
// made with it has ended, that is the same news as a dead port, so the page is told the client
// is offline rather than left on the lock. With the program's own pauses, for the time it takes.
TEST_F(FaultsTest, AClientThatDiesLeavingItsLockfileBrokenIsShownOffline) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view name;
        std::string_view left;  // what the client leaves in its lockfile
    } cases[] = {
        {"garbage", "LeagueClient:\0\0\0\0\0\0"sv},
        {"empty", ""},
    };
    write_build("Zyra", "utility", core_build);
    game_.answer_status(404);
    start(game_.base_url(), {"--pause", "lcu-retry=5000", "--pause", "lcu-reconnect=2000"});
    const bj::value offline{{"event", "clientOffline"}, {"searched", {lockfile().string()}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!lcu_) {
            // The client starts again, with a new port and password of its own.
            lcu_.emplace(
                FakeLeagueClient::Options{.cert = certs_.server_cert, .key = certs_.server_key});
            replace_lockfile(lcu_->port(), "test-password");
        }
        // After a failed search the next one waits for the retry pause, 5 s.
        const auto connected = harness_->next_event("lcu:status", 30s);
        ASSERT_TRUE(connected) << harness_->err();
        EXPECT_EQ(connected->at("payload"), (bj::value{{"event", "clientConnected"}}));
        zyra_locks();

        // Left before the client ends, so that no search after it reads the good one.
        write_whole(lockfile(), c.left);
        const auto died = Clock::now();
        lcu_.reset();
        const auto status = harness_->next_event("lcu:status", 30s);
        const auto shown = Clock::now() - died;
        ASSERT_TRUE(status) << harness_->err();
        EXPECT_EQ(status->at("payload"), offline);
        std::cout << "from the client's death to clientOffline, " << c.name << " lockfile: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(shown).count()
                  << " ms\n";
        expect_client_status(offline);
    }
    EXPECT_EQ(harness_->err().find("task failed"), std::string::npos) << harness_->err();
}

// A client that restarts (after a patch, say) writes a lockfile of its own, another port and
// password, before it listens. The old client is shown gone within the reconnect pause and a
// second of its end, the new lockfile's refusals say nothing more, and the new client is shown
// connected once it listens. With the program's own pauses, for the time it takes.
TEST_F(FaultsTest, AClientThatRestartsIsShownOfflineUntilItsSuccessorListens) {
    write_build("Zyra", "utility", core_build);
    game_.answer_status(404);
    start(game_.base_url(), {"--pause", "lcu-retry=5000", "--pause", "lcu-reconnect=2000"});
    expect_events({"lcu:status"}, {{"lcu:status", {{"event", "clientConnected"}}}});
    zyra_locks();

    // Written before the client ends, so that no search after it reads the old one.
    const auto port = static_cast<std::uint16_t>(net::test::unused_port());
    replace_lockfile(port, "next-password");
    const auto ended = Clock::now();
    lcu_.reset();
    const bj::value offline{{"event", "clientOffline"}, {"searched", {lockfile().string()}}};
    const auto status = harness_->next_event("lcu:status", 30s);
    const auto shown = Clock::now() - ended;
    ASSERT_TRUE(status) << harness_->err();
    EXPECT_EQ(status->at("payload"), offline);
    EXPECT_LT(shown, 3s);
    std::cout << "from the old client's end to clientOffline: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(shown).count() << " ms\n";
    expect_client_status(offline);
    // Attempts with the new lockfile are refused, a reconnect pause apart, and say nothing.
    EXPECT_FALSE(harness_->next_event("lcu:status", 2500ms));

    lcu_.emplace(FakeLeagueClient::Options{.password = "next-password",
                                           .cert = certs_.server_cert,
                                           .key = certs_.server_key,
                                           .port = port});
    const auto listening = Clock::now();
    const auto connected = harness_->next_event("lcu:status", 30s);
    const auto answered = Clock::now() - listening;
    ASSERT_TRUE(connected) << harness_->err();
    EXPECT_EQ(connected->at("payload"), (bj::value{{"event", "clientConnected"}}));
    EXPECT_LT(answered, 3s);
    std::cout << "from the new client listening to clientConnected: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(answered).count() << " ms\n";
    EXPECT_EQ(harness_->err().find("task failed"), std::string::npos) << harness_->err();
}

// A client that sends its Close and then freezes, holding the connection open without
// answering or ending it, is left at the socket's set-up deadline (5 s) as after any Close: no
// log line, the reconnect pause (the program's 2 s here), a new connection.
TEST_F(FaultsTest, AClientThatFreezesAfterItsCloseIsLeftAndConnectedToAgain) {
    game_.answer_status(404);
    start(game_.base_url(), {"--pause", "lcu-reconnect=2000"});
    expect_events({"lcu:status"}, {{"lcu:status", {{"event", "clientConnected"}}}});
    lcu_->wait_subscribed();

    const auto closed = Clock::now();
    lcu_->command({{"cmd", "close then hold"}});
    const auto again = harness_->next_event("lcu:status", 30s);
    const auto took = Clock::now() - closed;
    ASSERT_TRUE(again) << harness_->err();
    EXPECT_EQ(again->at("payload"), (bj::value{{"event", "clientConnected"}}));
    std::cout << "from the client's Close to the next connection: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    EXPECT_GE(took, 7s);
    EXPECT_LT(took, 9s);
    EXPECT_EQ(harness_->err().find("socket failed"), std::string::npos) << harness_->err();
}

TEST_F(FaultsTest, ALockfileWhosePasswordCannotBeSentIsLoggedAndAGoodOneFollowed) {
    lockfile_password_ = too_long_password;
    start("http://127.0.0.1:9");
    ASSERT_TRUE(
        wait_for_log("quillforge: the champ select event socket failed: authorization header: " +
                     std::string(too_long_authorization)))
        << harness_->err();

    replace_lockfile(lcu_->port(), "test-password");
    expect_events({"lcu:status"}, {{"lcu:status", {{"event", "clientConnected"}}}});
    EXPECT_EQ(harness_->err().find("task failed"), std::string::npos) << harness_->err();
}

// Credentials in the endpoint's user-info too long for a header: every lookup of both loops
// ends in the provider's error, and each loop goes on with what comes next.
TEST_F(FaultsTest, AnEndpointWhoseCredentialsCannotBeSentFailsEachLookupAndTheLoopsGoOn) {
    const std::string providers =
        R"({"provider":"opgg","opgg":{"endpoint":"http://riot:)" + too_long_password +
        "@127.0.0.1:" + std::to_string(net::test::unused_port()) + R"(/mcp"}})";
    game_.answer_status(404);
    start(game_.base_url(), {}, providers);
    expect_events({"lcu:status"}, {{"lcu:status", {{"event", "clientConnected"}}}});
    const std::string error = "OP.GG is not reachable: " + std::string(too_long_authorization);
    ahri_locks_and_leaves(failed_build("Ahri", "middle", error));

    // In the match: the failed lookup is tried again at every reading.
    game_.answer_json(
        R"({"activePlayer":{"summonerName":"me"},"allPlayers":[{"championName":"Ahri",)"
        R"("summonerName":"me","team":"ORDER","position":"MIDDLE"}]})");
    for (int reading = 0; reading < 2; ++reading) {
        const auto build = harness_->next_event("live:build");
        ASSERT_TRUE(build) << harness_->err();
        EXPECT_EQ(build->at("payload"), failed_build("Ahri", "middle", error));
        const auto state = harness_->next([](const bj::object& line) {
            const auto* event = line.if_contains("event");
            return event && *event == "game:state" && line.at("payload").at("event") == "playing";
        });
        ASSERT_TRUE(state) << harness_->err();
        EXPECT_EQ(state->at("payload").at("championKey"), "Ahri");
    }
    EXPECT_EQ(harness_->err().find("task failed"), std::string::npos) << harness_->err();
}

}  // namespace
}  // namespace qf::test
