/*
 * Tests build_playing_state and the game state loop. build_playing_state turns a live snapshot
 * plus the tag store into the "playing" payload. The loop reads snapshots from a channel and, for
 * each one, emits "game:state". When the (champion key, position, opponent) triple differs from
 * the one recorded in the shared LastLookup, it first emits a "live:build" lookup. The fixture
 * spawns the loop on the EventShell's app with a ScriptedProvider that records calls. Each test
 * sends readings and then waits for a running total of events, so event indices keep counting
 * across sends within one test.
 */
#include <gtest/gtest.h>

#include "advice_payloads.hpp"
#include "app/game_state_loop.hpp"
#include "recommend/tag_store.hpp"
#include "support.hpp"

namespace qf::test {
namespace {

namespace bj = boost::json;
using live::GameSnapshot;
using live::PlayerSnapshot;
using live::Team;

// Fills only the fields the tests vary; level defaults to 1, and all other fields keep their
// defaults.
PlayerSnapshot player(std::string name, Team team, std::optional<Role> role,
                      std::vector<live::ItemStack> items = {}, std::int32_t level = 1) {
    return {.champion_name = std::move(name),
            .items = std::move(items),
            .level = level,
            .team = team,
            .role = role};
}

// Ahri in the middle lane, behind against Zed; Lux plays middle too but comes later; Darius
// is on a third team value and counts as an enemy as well.
GameSnapshot ahri_behind_zed() {
    // Index 0 is the active player. The first enemy in the same middle role is the lane opponent
    // that decides the standing; a later one with the same role does not.
    return {.active_index = 0,
            .players = {player("Ahri", Team::Order, Role::middle, {{3340, 1}}, 6),
                        player("Zed", Team::Chaos, Role::middle, {{1055, 4}}, 7),
                        player("Talon", Team::Chaos, Role::jungle),
                        player("Darius", Team::Other, Role::top),
                        player("Lux", Team::Chaos, Role::middle),
                        player("Irelia", Team::Order, Role::top)},
            .game_time = 612.5,
            .gold_in_hand = 1250};
}

// Expected payload for ahri_behind_zed, built from the same threat and item-name helpers the
// advice tests use.
bj::value ahri_behind_zed_state() {
    return ahri_behind_zed_playing(ahri_threat(), ahri_threat_item_names());
}

// Parses the writer's text, so payloads are compared as JSON values rather than byte for byte.
bj::value json_of(const GameState& state) {
    json::Writer w;
    write_game_state(w, state);
    return bj::parse(w.text());
}

TEST(BuildPlayingState, Readings) {
    const auto store = recommend::load_tag_store();
    ASSERT_TRUE(store.has_value());
    auto not_found = ahri_behind_zed();
    // With no active player, the champion fields and standing become null and level becomes 0, but
    // the game time is still taken from the snapshot.
    not_found.active_index.reset();
    auto unknown_name = ahri_behind_zed();
    unknown_name.players[0].champion_name = "Ahri ";
    // The active player has no role. The key MonkeyKing still comes from the store, but without a
    // role no lane opponent, and so no standing, is found.
    const GameSnapshot no_role{.active_index = 1,
                               .players = {player("Zed", Team::Chaos, Role::middle),
                                           player("Wukong", Team::Order, std::nullopt, {}, 3)},
                               .game_time = 1.0};

    // Starts from the known expected payload and changes only the fields that depend on the tag
    // store knowing the name.
    auto unknown = ahri_behind_zed_state();
    auto& object = unknown.as_object();
    object["champion"] = "Ahri ";
    object["championKey"] = nullptr;
    object["threat"] = bj::array();
    object["state"] = bj::array();
    object["itemNames"] = bj::object();

    const struct {
        std::string_view name;
        GameSnapshot snapshot;
        bj::value state;
    } cases[] = {
        {"found, behind, the first lane opponent decides", ahri_behind_zed(),
         ahri_behind_zed_state()},
        {"player not found",
         not_found,
         {{"event", "playing"},
          {"champion", nullptr},
          {"championKey", nullptr},
          {"role", nullptr},
          {"level", 0},
          {"gameTime", 612.5},
          {"standing", nullptr},
          {"threat", bj::array()},
          {"state", bj::array()},
          {"itemNames", bj::object()}}},
        // The standing needs no tags; advice and the key do.
        {"a name the tag store does not know", unknown_name, unknown},
        {"no role: no standing and no opponent",
         no_role,
         {{"event", "playing"},
          {"champion", "Wukong"},
          {"championKey", "MonkeyKing"},
          {"role", nullptr},
          {"level", 3},
          {"gameTime", 1.0},
          {"standing", nullptr},
          {"threat", bj::array()},
          {"state", bj::array()},
          {"itemNames", bj::object()}}},
    };
    // Each case builds the state directly, wraps it as the loop would, and compares its parsed
    // JSON.
    for (const auto& c : cases) {
        const GameState state{
            std::make_unique<PlayingState>(build_playing_state(*store, c.snapshot))};
        EXPECT_EQ(json_of(state), c.state) << c.name;
    }
}

class GameStateLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sender half is kept in an optional because it only exists once SetUp runs; the
        // receiver moves into the loop. last_ is shared so that tests can write the record the way
        // champion select does.
        auto [readings, receiver] = live::make_live_snapshots();
        readings_.emplace(std::move(readings));
        shell_.app().spawn(run_game_state_loop({
            .app = shell_.app(),
            .snapshots = std::move(receiver),
            .last_lookup = last_,
            .service = std::make_shared<BuildService>(BuildService{provider_}),
        }));
    }

    // try_send must accept every reading. wait_for then blocks until the shell holds this many
    // events in total since the test began, and returns all of them.
    std::vector<Event> send(std::vector<live::LiveSnapshot> readings, std::size_t events) {
        for (auto& reading : readings) EXPECT_TRUE(readings_->try_send(std::move(reading)));
        return shell_.wait_for(events);
    }

    std::shared_ptr<ScriptedProvider> provider_ = std::make_shared<ScriptedProvider>();
    std::shared_ptr<LastLookup> last_ = std::make_shared<LastLookup>();
    EventShell shell_;
    std::optional<live::LiveSnapshots> readings_;
};

TEST_F(GameStateLoopTest, NoGameIsOneEventAlone) {
    // A nullopt reading means no game: exactly one event, and no provider call.
    const auto events = send({std::nullopt}, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "game:state");
    EXPECT_EQ(events[0].text, R"({"event":"noGame"})");
    EXPECT_TRUE(provider_->calls().empty());
}

TEST_F(GameStateLoopTest, ATripleIsLookedUpOnceBeforeItsState) {
    // Two identical readings cause one lookup, emitted before the first state; the fetch carries
    // opponent Zed, role middle and no champion id.
    auto events = send({ahri_behind_zed(), ahri_behind_zed()}, 3);
    ASSERT_EQ(names(events), (std::vector<std::string>{"live:build", "game:state", "game:state"}));
    EXPECT_EQ(events[0].payload, scripted_build("Ahri", "middle", "middle"));
    EXPECT_EQ(events[1].payload, ahri_behind_zed_state());
    EXPECT_EQ(events[2].payload, ahri_behind_zed_state());
    using Call = ScriptedProvider::Call;
    EXPECT_EQ(provider_->calls(),
              (std::vector<Call>{{"fetch", "Ahri", "Zed", std::nullopt, Role::middle}}));

    // No role: looked up with an empty position, the provider names the role.
    const GameSnapshot no_role{.active_index = 0,
                               .players = {player("Wukong", Team::Order, std::nullopt)}};
    // A total of 5 events: index 3 is this reading's live:build and index 4 is its state.
    events = send({no_role}, 5);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3].name, "live:build");
    EXPECT_EQ(events[3].payload, scripted_build("MonkeyKing", "", "middle", true));

    // A name the tag store does not know has no key: nothing to look up.
    auto unknown = ahri_behind_zed();
    // A lowercase name is unknown to the tag store, so only a state follows and the fetch count
    // stays at 2.
    unknown.players[0].champion_name = "ahri";
    events = send({std::move(unknown)}, 6);
    EXPECT_EQ(names(events).back(), "game:state");
    EXPECT_EQ(provider_->fetches(), 2u);
}

TEST_F(GameStateLoopTest, AFailedLookupIsRepeatedAtTheNextReading) {
    // A failed lookup is not remembered, so the same triple is looked up again at the next
    // reading, and each attempt gives the same failure payload.
    provider_->errors.emplace("Ahri", ProviderError::transport("OP.GG", "timed out"));
    const auto events = send({ahri_behind_zed(), ahri_behind_zed()}, 4);
    ASSERT_EQ(names(events),
              (std::vector<std::string>{"live:build", "game:state", "live:build", "game:state"}));
    const auto failed = failed_build("Ahri", "middle", "OP.GG is not reachable: timed out");
    EXPECT_EQ(events[0].payload, failed);
    EXPECT_EQ(events[2].payload, failed);
}

// A reading whose handling throws is logged and ends nothing: the lookup it started still gets
// its "live:build", with the error of a lookup that ended without an answer, and the next
// reading looks the same triple up again.
TEST_F(GameStateLoopTest, AReadingWhoseHandlingThrowsIsFollowedByTheNext) {
    // The provider throws for this champion instead of returning an error.
    provider_->throws.insert("Ahri");
    auto events = send({ahri_behind_zed(), std::nullopt}, 2);
    ASSERT_EQ(names(events), (std::vector<std::string>{"live:build", "game:state"}));
    EXPECT_EQ(events[0].payload,
              failed_build("Ahri", "middle", "the build lookup ended without an answer"));
    EXPECT_EQ(events[1].text, R"({"event":"noGame"})");

    // The throwing call counted as a fetch, so one more successful lookup brings the total to 2.
    provider_->throws.clear();
    events = send({ahri_behind_zed()}, 4);
    ASSERT_EQ(names(events),
              (std::vector<std::string>{"live:build", "game:state", "live:build", "game:state"}));
    EXPECT_EQ(events[2].payload, scripted_build("Ahri", "middle", "middle"));
    EXPECT_EQ(provider_->fetches(), 2u);
}

TEST_F(GameStateLoopTest, ATripleRecordedInChampionSelectIsNotLookedUpAgain) {
    // As the champion-select loop leaves it after a lock: no opponent.
    ASSERT_TRUE(run_task(remember_lookup(*last_, "Ahri", "middle", std::nullopt)));
    const GameSnapshot alone{.active_index = 0,
                             .players = {player("Ahri", Team::Order, Role::middle)}};
    // The reading has no enemy, so its triple (Ahri, middle, no opponent) matches the record and
    // no lookup is made.
    auto events = send({alone}, 1);
    EXPECT_EQ(names(events), std::vector<std::string>{"game:state"});

    // Once the record is gone (a new client connection, say), the same reading looks it up.
    run_task(forget_lookup(*last_));
    // The total of 3 includes the state from the earlier send.
    events = send({alone}, 3);
    EXPECT_EQ(names(events), (std::vector<std::string>{"game:state", "live:build", "game:state"}));
    EXPECT_EQ(provider_->fetches(), 1u);
}

}  // namespace
}  // namespace qf::test
