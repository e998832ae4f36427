/*
 * Tests the reader that turns the live client's all-game-data answer, already parsed to a JSON
 * value, into RawAllGameData, and also the texts of the live client errors. Passing cases compare
 * the whole read against a built value. Failing cases compare only the message, which names the
 * offending value and the expected type, and require that it carries no text position. Where
 * several members are bad, the expected message is that of the first in ascending key order, and
 * within a list that of the first bad element.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "json/value_reader.hpp"
#include "live/answer.hpp"
#include "live/error.hpp"

namespace qf::live {
namespace {

// Parse errors are flagged as a test failure and passed back unchanged, so the cases below see
// only reader errors.
json::ReadResult<RawAllGameData> read_text(std::string_view text) {
    auto value = json::parse_value(text);
    if (!value) {
        ADD_FAILURE() << "bad JSON in a test: " << text;
        return std::unexpected(value.error());
    }
    return read_raw_all_game_data(*value);
}

// Builds an answer holding only this one player, with every other member at its default.
RawAllGameData with_player(RawPlayer player) {
    RawAllGameData answer;
    answer.all_players.push_back(std::move(player));
    return answer;
}

RawAllGameData with_active(RawActivePlayer active) {
    RawAllGameData answer;
    answer.active_player = std::move(active);
    return answer;
}

// One passing case: the JSON text and the exact value the reader must produce.
struct Reads {
    std::string_view json;
    RawAllGameData expected;
};

TEST(LiveAnswerReader, DefaultsTypesAndUnknownMembers) {
    // A null activePlayer reads as if absent. A team other than exactly ORDER or CHAOS, such as
    // lower-case order, reads as the default team. 4294967295 is accepted as a u32 level. An item
    // without count gets 0.
    const Reads cases[] = {
        {R"({})", {}},
        {R"({"activePlayer":null})", {}},
        {R"({"activePlayer":{}})", with_active({})},
        // Spectating: an object that holds none of the four keys.
        {R"({"activePlayer":{"error":"Spectator mode doesn't currently support this feature"}})",
         with_active({})},
        {R"({"activePlayer":{"currentGold":500,"level":18,"riotId":"a#1","summonerName":"a"}})",
         with_active({.current_gold = 500.0, .level = 18, .riot_id = "a#1", .summoner_name = "a"})},
        {R"({"allPlayers":[{"team":"ORDER"},{"team":"CHAOS"},{"team":"order"},{}]})",
         {.all_players = {{.team = Team::Order}, {.team = Team::Chaos}, {}, {}}}},
        {R"({"allPlayers":[{"level":4294967295,"respawnTimer":12}]})",
         with_player({.level = 4294967295u, .respawn_timer = 12.0})},
        {R"({"allPlayers":[{"items":[{"itemID":3020}],"scores":{"kills":4}}]})",
         with_player({.items = {{.item_id = 3020, .count = 0}}, .scores = {.kills = 4}})},
        // Unknown members are never looked at, whatever they hold.
        {R"({"events":{"Events":[null]},"allPlayers":[{"x":null,"summonerSpells":{"a":[1.5]}}],
             "gameData":{"mapNumber":-1,"gameTime":61.5,"gameMode":"CLASSIC"}})",
         {.all_players = {{}}, .game_data = {.game_time = 61.5, .game_mode = "CLASSIC"}}},
        // A repeated key counts once, with its last value.
        {R"({"gameData":{"gameTime":1,"gameTime":2}})", {.game_data = {.game_time = 2.0}}},
    };
    for (const auto& c : cases) {
        auto read = read_text(c.json);
        ASSERT_TRUE(read.has_value()) << c.json << ": " << read.error().message;
        EXPECT_EQ(*read, c.expected) << c.json;
    }
}

// One failing case: the JSON text and the exact message expected.
struct Fails {
    std::string_view json;
    std::string_view message;
};

TEST(LiveAnswerReader, FirstFailureInKeyOrder) {
    // Integers accept neither a fraction nor a value outside u32, so 18.0, -1 and 4294967296 all
    // fail. A boolean accepts neither 0 nor 1.
    const Fails cases[] = {
        {"null", "invalid type: null, expected struct RawAllGameData"},
        {"[]", "invalid type: sequence, expected struct RawAllGameData"},
        {R"({"allPlayers":null})", "invalid type: null, expected a sequence"},
        {R"({"allPlayers":{}})", "invalid type: map, expected a sequence"},
        {R"({"allPlayers":[1]})", "invalid type: integer `1`, expected struct RawPlayer"},
        {R"({"gameData":null})", "invalid type: null, expected struct RawGameData"},
        {R"({"gameData":{"gameTime":"0"}})", "invalid type: string \"0\", expected f64"},
        {R"({"allPlayers":[{"team":null}]})", "invalid type: null, expected string or map"},
        {R"({"allPlayers":[{"team":{}}]})", "invalid type: map, expected string or map"},
        {R"({"allPlayers":[{"level":18.0}]})", "invalid type: floating point `18.0`, expected u32"},
        {R"({"allPlayers":[{"level":-1}]})", "invalid value: integer `-1`, expected u32"},
        {R"({"allPlayers":[{"level":4294967296}]})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"allPlayers":[{"isDead":0}]})", "invalid type: integer `0`, expected a boolean"},
        {R"({"allPlayers":[{"riotId":null}]})", "invalid type: null, expected a string"},
        {R"({"allPlayers":[{"items":null}]})", "invalid type: null, expected a sequence"},
        {R"({"allPlayers":[{"items":[{"count":1},7]}]})",
         "invalid type: integer `7`, expected struct RawItem"},
        {R"({"allPlayers":[{"items":[{"count":-2}]}]})",
         "invalid value: integer `-2`, expected u32"},
        {R"({"allPlayers":[{"scores":[]}]})", "invalid type: sequence, expected struct RawScores"},
        {R"({"allPlayers":[{"scores":{"creepScore":1.5}}]})",
         "invalid type: floating point `1.5`, expected u32"},
        {R"({"activePlayer":{"currentGold":true}})", "invalid type: boolean `true`, expected f64"},
        // A number beyond a double is no gold count.
        {R"({"activePlayer":{"currentGold":1e999}})",
         "invalid value: floating point `inf`, expected f64"},
        {R"({"activePlayer":{"summonerName":null}})", "invalid type: null, expected a string"},
        {R"({"activePlayer":"x"})", "invalid type: string \"x\", expected struct RawActivePlayer"},
        // Members in ascending key order: "level" before "team", "activePlayer" before
        // "gameData", the first bad element of a list first.
        {R"({"allPlayers":[{"team":null,"level":"x"}]})",
         "invalid type: string \"x\", expected u32"},
        {R"({"gameData":5,"activePlayer":6})",
         "invalid type: integer `6`, expected struct RawActivePlayer"},
        {R"({"allPlayers":[{"isDead":1},{"isDead":2}]})",
         "invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : cases) {
        auto read = read_text(c.json);
        ASSERT_FALSE(read.has_value()) << c.json;
        EXPECT_EQ(read.error().message, c.message) << c.json;
        // Errors come from reading the value tree, not the text, so none of them may carry a
        // position.
        EXPECT_FALSE(read.error().has_position()) << c.json;
    }
}

TEST(LiveClientErrors, MessageTexts) {
    EXPECT_EQ(
        describe_live_error(LiveClientError::unexpected_status(500, "/liveclientdata/allgamedata")),
        "the live client answered 500 for /liveclientdata/allgamedata");
    // unreadable_answer puts the reader's message after a phrase chosen by the what tag.
    EXPECT_EQ(describe_live_error(LiveClientError::unreadable_answer(
                  what::game_data, "invalid type: null, expected struct RawAllGameData")),
              "could not read the live game data out of the live client's response: invalid "
              "type: null, expected struct RawAllGameData");
    EXPECT_EQ(describe_live_error(LiveClientError::unreadable_answer(what::json_body, "x")),
              "could not read a JSON body out of the live client's response: x");
    // The overload that takes a string appends to it, so the prefix already in out is kept.
    std::string out = "quillforge: ";
    describe_live_error(LiveClientError::untrusted("TLS handshake failed"), out);
    EXPECT_EQ(out, "quillforge: the live client is not trusted: TLS handshake failed");
}

}  // namespace
}  // namespace qf::live
