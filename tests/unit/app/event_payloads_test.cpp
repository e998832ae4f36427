/*
 * Checks write_lcu_suggestions and write_game_state byte for byte against expected JSON, using
 * tables of cases. The cases cover empty lists, the order of entries, escaping of quotes, tabs and
 * newlines, non-ASCII text, item-name maps and the difference between a field written as null and
 * one left out. Numeric edge cases are also checked: large integers, a double that prints in
 * exponent form, and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/event_payloads.hpp"

namespace qf {
namespace {

using recommend::Footing;
using recommend::Standing;

// Runs a writer into a fresh json::Writer and takes its text. T is deduced from both the function
// pointer and the value, so the two must agree.
template <class T>
std::string json_of(void (*write)(json::Writer&, const T&), const T& value) {
    json::Writer writer;
    write(writer, value);
    return std::move(writer).take();
}

// These reasons hold a double quote, a tab, a non-ASCII dash and an empty string. Each case
// therefore also checks escaping: " becomes \", a tab becomes \t, and the dash passes through
// unescaped.
const Suggestion cloth{1029, SuggestionPriority::rush, "Zed is \"ahead\".", SuggestionSource::rule};
const Suggestion mantle{1033, SuggestionPriority::situational, "Split\tdamage — buy both.",
                        SuggestionSource::rule};
const Suggestion stat{3026, SuggestionPriority::core, "", SuggestionSource::stat};

TEST(EventPayloads, Suggestions) {
    const struct {
        LcuSuggestions value;
        std::string_view json;
    } cases[] = {
        {{}, R"({"threat":[],"gaps":[],"itemNames":{}})"},
        {{.threat = {cloth, stat}, .gaps = {mantle}},
         R"({"threat":[{"itemId":1029,"priority":"rush","reason":"Zed is \"ahead\".",)"
         R"("source":"rule"},{"itemId":3026,"priority":"core","reason":"","source":"stat"}],)"
         R"("gaps":[{"itemId":1033,"priority":"situational",)"
         R"("reason":"Split\tdamage — buy both.","source":"rule"}],"itemNames":{}})"},
        {{.gaps = {mantle}, .item_names = {{1033, "Null-Magic Mantle"}}},
         R"({"threat":[],"gaps":[{"itemId":1033,"priority":"situational",)"
         R"("reason":"Split\tdamage — buy both.","source":"rule"}],)"
         R"("itemNames":{"1033":"Null-Magic Mantle"}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_of(write_lcu_suggestions, c.value), c.json);
}

// GameState holds a PlayingState through a unique_ptr; a GameState with no pointer is written as
// {"event":"noGame"}.
GameState playing(PlayingState state) {
    return GameState{std::make_unique<PlayingState>(std::move(state))};
}

TEST(EventPayloads, GameStates) {
    // Standing fields in order: footing, opponent, gold delta, level delta, gold in hand, as the
    // expected JSON lists them.
    const Standing behind{Footing::behind, "Zed", -2600, -1, 1250};
    // A gold delta of 4294967295 must come out as the same full integer, with no wrap or sign
    // change.
    const Standing ahead{Footing::ahead, "Kai'Sa", 4294967295, 18, 0};
    // Further cases: an unset opponent key is left out, while a set but empty one is written as
    // "". A game time of 0 is written as 0.0, 1e16 as 1e+16, and NaN as null. A newline in a name
    // is escaped as \n.
    const struct {
        std::string_view name;
        GameState value;
        std::string_view json;
    } cases[] = {
        {"no game", GameState{}, R"({"event":"noGame"})"},
        {"player not found", playing({.game_time = 0}),
         R"({"event":"playing","champion":null,"championKey":null,"role":null,"level":0,)"
         R"("gameTime":0.0,"standing":null,"threat":[],"state":[],"itemNames":{}})"},
        {"found, behind, with advice",
         playing({.champion = "Ahri",
                  .champion_key = "Ahri",
                  .role = Role::middle,
                  .level = 6,
                  .game_time = 612.5,
                  .standing = behind,
                  .opponent_key = "Zed",
                  .threat = {mantle},
                  .state = {cloth},
                  .item_names = {{1029, "Cloth Armor"}}}),
         R"({"event":"playing","champion":"Ahri","championKey":"Ahri","role":"middle",)"
         R"("level":6,"gameTime":612.5,"standing":{"footing":"behind","opponent":"Zed",)"
         R"("goldDelta":-2600,"levelDelta":-1,"goldInHand":1250},"opponentKey":"Zed",)"
         R"("threat":[{"itemId":1033,"priority":"situational",)"
         R"("reason":"Split\tdamage — buy both.","source":"rule"}],)"
         R"("state":[{"itemId":1029,"priority":"rush","reason":"Zed is \"ahead\".",)"
         R"("source":"rule"}],"itemNames":{"1029":"Cloth Armor"}})"},
        {"unknown name and role, a standing without an opponent key",
         playing({.champion = "Wukong\n", .level = 18, .game_time = 1e16, .standing = ahead}),
         R"({"event":"playing","champion":"Wukong\n","championKey":null,"role":null,)"
         R"("level":18,"gameTime":1e+16,"standing":{"footing":"ahead","opponent":"Kai'Sa",)"
         R"("goldDelta":4294967295,"levelDelta":18,"goldInHand":0},"threat":[],"state":[],)"
         R"("itemNames":{}})"},
        {"even, a clock that is not a number",
         playing({.champion = "Jinx",
                  .champion_key = "Jinx",
                  .role = Role::bottom,
                  .level = 1,
                  .game_time = std::numeric_limits<double>::quiet_NaN(),
                  .standing = Standing{Footing::even, "", 0, 0, 500},
                  .opponent_key = ""}),
         R"({"event":"playing","champion":"Jinx","championKey":"Jinx","role":"bottom",)"
         R"("level":1,"gameTime":null,"standing":{"footing":"even","opponent":"",)"
         R"("goldDelta":0,"levelDelta":0,"goldInHand":500},"opponentKey":"","threat":[],)"
         R"("state":[],"itemNames":{}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_of(write_game_state, c.value), c.json) << c.name;
}

}  // namespace
}  // namespace qf
