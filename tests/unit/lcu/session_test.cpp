/*
 * Checks the champ select session reader against stored client captures and hand-written JSON.
 * Each text is parsed to a value tree, read into a ChampSelectSession, and compared whole or
 * member by member. Absent members take defaults and unknown members are skipped. One wrong type
 * anywhere turns the whole read into an error whose text is a fixed prefix plus a detail naming
 * the bad value and the expected type.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "json/value_reader.hpp"
#include "lcu/session.hpp"

namespace qf::lcu {
namespace {

// Reads the named capture under the fixtures directory as raw bytes, so line endings reach the
// parser unchanged.
std::string fixture(std::string_view name) {
    std::ifstream in(std::string(QF_FIXTURES "/lcu/") + std::string(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The stored capture writes Python's True and False.
std::string from_python_literals(std::string text) {
    // Replaces plain text, not JSON tokens, so every occurrence is turned, inside strings too. The
    // next search starts where the replacement began, and it cannot loop because the lower-case
    // word never matches again.
    for (auto [from, to] : {std::pair{"True", "true"}, std::pair{"False", "false"}}) {
        const std::string_view f = from;
        for (std::size_t at = text.find(f); at != std::string::npos; at = text.find(f, at)) {
            text.replace(at, f.size(), to);
        }
    }
    return text;
}

// A parse failure is reported together with the text; only the reader's outcome is returned.
std::expected<ChampSelectSession, LcuError> read_text(std::string_view text) {
    auto value = json::parse_value(text);
    EXPECT_TRUE(value.has_value()) << text;
    return read_champ_select_session(*value);
}

TEST(ChampSelectSessionReader, RealSessions) {
    auto a = read_text(fixture("champselect_session_custom_banpick_2024-11_a.json"));
    ASSERT_TRUE(a.has_value()) << describe_lcu_error(a.error());
    // The fields run local cell id, my team, their team, then timer. Each team member is cell id,
    // champion id, then assigned position.
    EXPECT_EQ(*a, (ChampSelectSession{0, {{0, 0, ""}}, {}, {"BAN_PICK"}}));

    auto b = read_text(fixture("champselect_session_custom_banpick_2024-11_b.json"));
    ASSERT_TRUE(b.has_value()) << describe_lcu_error(b.error());
    EXPECT_EQ(*b, (ChampSelectSession{0, {{0, 0, ""}, {1, 39, ""}}, {{2, 0, ""}}, {"BAN_PICK"}}));

    auto ranked = read_text(
        from_python_literals(fixture("champselect_session_ranked_planning_2024-11.pylike.json")));
    ASSERT_TRUE(ranked.has_value()) << describe_lcu_error(ranked.error());
    EXPECT_EQ(ranked->local_player_cell_id, 3);
    EXPECT_EQ(ranked->timer.phase, "PLANNING");
    ASSERT_EQ(ranked->my_team.size(), 5u);
    // Row 3 is the local player's row here, matching localPlayerCellId 3.
    EXPECT_EQ(ranked->my_team[3], (TeamMember{3, 0, "utility"}));
    EXPECT_EQ(ranked->their_team.size(), 5u);
}

TEST(ChampSelectSessionReader, MissingMembersTakeDefaults) {
    auto empty = read_text("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, ChampSelectSession{});

    // An empty timer object gives an empty phase. A member with only cellId gets champion 0 and no
    // position. A negative cell id is accepted.
    auto row = read_text(R"({"myTeam":[{"cellId":3}],"timer":{},"localPlayerCellId":-2})");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(*row, (ChampSelectSession{-2, {{3, 0, ""}}, {}, {""}}));

    // Nested arrays, objects and nulls under unknown keys are skipped unread. 4294967295 is the
    // largest u32, so it is kept as a champion id.
    auto extra = read_text(
        R"({"actions":[[{"x":true}]],"bench":{"a":[1,2]},"isCustomGame":false,)"
        R"("myTeam":[{"cellId":1,"championId":4294967295,"spell1Id":4,"nested":{"k":null}}]})");
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(extra->my_team, (std::vector<TeamMember>{{1, 4294967295u, ""}}));
}

TEST(ChampSelectSessionReader, WrongTypesFailTheWholeSession) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"myTeam":[{"championId":-1}]})", "invalid value: integer `-1`, expected u32"},
        {R"({"myTeam":[{"championId":4294967296}]})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"myTeam":[{"cellId":2.0}]})", "invalid type: floating point `2.0`, expected i64"},
        {R"({"localPlayerCellId":"3"})", "invalid type: string \"3\", expected i64"},
        {R"({"timer":null})", "invalid type: null, expected struct Timer"},
        {R"({"myTeam":null})", "invalid type: null, expected a sequence"},
        {R"({"theirTeam":[1]})", "invalid type: integer `1`, expected struct TeamMember"},
        {R"({"myTeam":[{"assignedPosition":null}]})", "invalid type: null, expected a string"},
        {R"({"timer":{"phase":5}})", "invalid type: integer `5`, expected a string"},
        {R"([])", "invalid type: sequence, expected struct ChampSelectSession"},
        {R"(null)", "invalid type: null, expected struct ChampSelectSession"},
    };
    // Each case must fail with exactly the fixed prefix followed by the detail, so one bad row or
    // field discards the whole session.
    for (const auto& [text, detail] : cases) {
        auto session = read_text(text);
        ASSERT_FALSE(session.has_value()) << text;
        EXPECT_EQ(
            describe_lcu_error(session.error()),
            std::string(
                "could not read the champ select session out of the League client's response: ") +
                std::string(detail))
            << text;
    }
}

}  // namespace
}  // namespace qf::lcu
