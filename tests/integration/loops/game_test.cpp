// The game-state loop end to end: readings of the fake live game in, "live:build" and
// "game:state" out, with the lookups the shared record lets through.
#include "advice_payloads.hpp"
#include "fake_live_game.hpp"
#include "loops_fixture.hpp"

namespace qf::test {
namespace {

const std::vector<std::string> game_events{"live:build", "game:state"};

std::string player(std::string_view champion, std::string_view name, std::string_view team,
                   std::string_view position, int level, std::string_view items) {
    return bj::serialize(bj::value{{"championName", champion},
                                   {"summonerName", name},
                                   {"team", team},
                                   {"position", position},
                                   {"level", level},
                                   {"items", bj::parse(items)}});
}

std::string answer(std::vector<std::string> players) {
    std::string all;
    for (const auto& p : players) all += (all.empty() ? "" : ",") + p;
    return R"({"activePlayer":{"summonerName":"me","currentGold":1250.0,"level":6},"allPlayers":[)" +
           all + R"(],"gameData":{"gameMode":"CLASSIC","gameTime":612.5}})";
}

// Ahri behind Zed in the middle lane by four Doran's Blades.
const std::string ahri_vs_zed =
    answer({player("Ahri", "me", "ORDER", "MIDDLE", 6, R"([{"itemID":3340,"count":1}])"),
            player("Zed", "them", "CHAOS", "MIDDLE", 7, R"([{"itemID":1055,"count":4}])")});

const bj::value ahri_vs_zed_state = ahri_behind_zed_playing({}, {{"1029", "Cloth Armor"}});

class GameTest : public LoopsTest {
protected:
    live::test::FakeLiveGame game_{certs_.server_cert, certs_.server_key};
};

TEST_F(GameTest, EachTripleIsLookedUpOnceAndAgainAfterAReconnect) {
    write_build("Ahri", "middle", core_build);
    game_.answer_json(ahri_vs_zed);
    start(game_.base_url());
    expect_events({"lcu:status"}, {{"lcu:status", {{"event", "clientConnected"}}}});

    // The first reading looks the build up before its state; later ones only send the state.
    const auto build = live_build("Ahri", "middle", found("Ahri", "middle"));
    expect_events(game_events, {{"live:build", build},
                                {"game:state", ahri_vs_zed_state},
                                {"game:state", ahri_vs_zed_state},
                                {"game:state", ahri_vs_zed_state}});
    expect_client_status({{"event", "clientConnected"}});

    // The League client restarts in mid-game: the next reading looks the build up again.
    lcu_->wait_subscribed();
    lcu_->command({{"cmd", "close"}});
    expect_events({"lcu:status"}, {{"lcu:status", {{"event", "clientConnected"}}}});
    // Looked for before asking the status: waiting for a reply passes over the events before it.
    const auto again = harness_->next_event("live:build");
    ASSERT_TRUE(again) << harness_->err();
    EXPECT_EQ(again->at("payload"), build);
    expect_client_status({{"event", "clientConnected"}});
    expect_events(game_events, {{"game:state", ahri_vs_zed_state}});

    // The match ends.
    game_.answer_status(404);
    const auto no_game = harness_->next([](const bj::object& line) {
        return line.at("event") == "game:state" &&
               line.at("payload") == bj::value{{"event", "noGame"}};
    });
    EXPECT_TRUE(no_game) << harness_->err();
}

TEST_F(GameTest, AFailedLookupIsRepeatedAtTheNextReading) {
    // A folder where the build file should be: the provider cannot read it.
    fs::create_directories(dir_ / "builds" / "Ahri" / "middle.json");
    game_.answer_json(ahri_vs_zed);
    start(game_.base_url());
    const auto failed =
        failed_build("Ahri", "middle",
                     "could not read " + (dir_ / "builds" / "Ahri" / "middle.json").string() +
                         ": Is a directory (os error 21)");
    expect_events(game_events, {{"live:build", failed},
                                {"game:state", ahri_vs_zed_state},
                                {"live:build", failed},
                                {"game:state", ahri_vs_zed_state}});
}

// Items the shop gained after the older item data (here 2510, 3100 gold) count toward the
// standing like any other, on either side of the lane.
TEST_F(GameTest, ANewerShopItemCountsTowardTheStanding) {
    write_build("Ahri", "middle", core_build);
    game_.answer_json(
        answer({player("Ahri", "me", "ORDER", "MIDDLE", 6, R"([{"itemID":3340,"count":1}])"),
                player("Zed", "them", "CHAOS", "MIDDLE", 7, R"([{"itemID":2510,"count":1}])")}));
    start(game_.base_url());
    bj::value behind = ahri_behind_zed_playing({}, {{"1029", "Cloth Armor"}});
    behind.at("standing").at("goldDelta") = -3100;
    behind.at("state") = {rule_suggestion(
        1029, "rush",
        "Zed is up on you by about an item. Buy the component you can finish on this trip rather "
        "than holding gold for a spike you cannot afford yet \u2014 the cheap resist is what "
        "wins you the lane back, and it builds into the same thing later anyway.")};
    expect_events({"game:state"}, {{"game:state", behind}});

    // Now the player holds it, against four Doran's Blades.
    game_.answer_json(
        answer({player("Ahri", "me", "ORDER", "MIDDLE", 6, R"([{"itemID":2510,"count":1}])"),
                player("Zed", "them", "CHAOS", "MIDDLE", 7, R"([{"itemID":1055,"count":4}])")}));
    bj::value ahead = ahri_behind_zed_playing({}, {});
    ahead.at("standing") = {{"footing", "ahead"},
                            {"opponent", "Zed"},
                            {"goldDelta", 1300},
                            {"levelDelta", -1},
                            {"goldInHand", 1250}};
    ahead.at("state") = bj::array();
    const auto changed = harness_->next([&](const bj::object& line) {
        return line.at("event") == "game:state" && line.at("payload") != behind;
    });
    ASSERT_TRUE(changed) << harness_->err();
    EXPECT_EQ(changed->at("payload"), ahead);
}

TEST_F(GameTest, TheTripleLockedInChampionSelectIsNotLookedUpInTheMatch) {
    write_build("Ahri", "middle", core_build);
    start(game_.base_url());  // no match yet
    expect_events({"lcu:status"}, {{"lcu:status", {{"event", "clientConnected"}}}});
    ahri_locks_and_leaves(live_build("Ahri", "middle", found("Ahri", "middle", 103)));

    // Alone in the middle lane: the same champion, position and (no) opponent as the lock.
    game_.answer_json(answer({player("Ahri", "me", "ORDER", "MIDDLE", 6, "[]")}));
    for (int reading = 0; reading < 3; ++reading) {
        const auto line = harness_->next([](const bj::object& o) {
            return o.at("event") == "live:build" ||
                   (o.at("event") == "game:state" && o.at("payload").at("event") == "playing");
        });
        ASSERT_TRUE(line) << harness_->err();
        EXPECT_EQ(line->at("event"), "game:state");
        EXPECT_EQ(line->at("payload").at("championKey"), "Ahri");
    }
}

}  // namespace
}  // namespace qf::test
