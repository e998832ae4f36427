/*
 * Checks make_game_snapshot, which turns a RawAllGameData into a GameSnapshot of players, the
 * active player's index, game time and gold in hand. Each capture is read twice: once through the
 * project reader and snapshot code, and once with Boost.JSON as an independent reference. Each
 * snapshot member is then compared with the value written in the capture. Hand-built answers then
 * pin down how the active player is chosen, how gold is truncated and clamped, and how positions,
 * levels and item counts are normalized.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <boost/json.hpp>

#include "json/value_reader.hpp"
#include "live/snapshot.hpp"

namespace qf::live {
namespace {

std::string capture(std::string_view name) {
    const std::string path = std::string(QF_FIXTURES "/liveclient/") + std::string(name);
    std::ifstream in(path, std::ios::binary);
    // Flags a capture that cannot be opened, giving its full path.
    EXPECT_TRUE(in.good()) << path;
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The positions the captures hold, as the game writes them.
std::optional<Role> role_written(std::string_view position) {
    // Only the five upper-case names map to roles. Any other text must be empty or NONE; otherwise
    // the capture holds a position these checks do not know, and the test fails.
    static const std::map<std::string_view, Role> roles = {{"TOP", Role::top},
                                                           {"JUNGLE", Role::jungle},
                                                           {"MIDDLE", Role::middle},
                                                           {"BOTTOM", Role::bottom},
                                                           {"UTILITY", Role::utility}};
    auto it = roles.find(position);
    if (it != roles.end()) return it->second;
    EXPECT_TRUE(position.empty() || position == "NONE") << position;
    return std::nullopt;
}

Team team_written(std::string_view team) {
    // Any team text other than exactly ORDER or CHAOS counts as Other.
    return team == "ORDER" ? Team::Order : team == "CHAOS" ? Team::Chaos : Team::Other;
}

// Expected results per capture: the active player's index if one is found, plus that player's
// champion and role.
struct Capture {
    std::string_view file;
    std::optional<std::size_t> active;
    std::string_view active_champion;
    std::optional<Role> active_role;
};

// Each capture's snapshot against what the capture itself says, member by member.
TEST(GameSnapshot, RealCaptures) {
    const Capture cases[] = {
        {"allgamedata_11.21_ranked_00.json", 4, "Zyra", Role::utility},
        {"allgamedata_11.21_practice_00.json", 0, "Kha'Zix", std::nullopt},
        {"allgamedata_11.21_practice_01.json", 0, "Zyra", std::nullopt},
        {"allgamedata_11.21_practice_02.json", 0, "Kha'Zix", std::nullopt},
        {"allgamedata_11.21_practice_03.json", 0, "Akali", std::nullopt},
        // Spectating: the active player is an object with an error text only.
        {"allgamedata_11.21_spectate_ranked_00.json", std::nullopt, "", std::nullopt},
        {"allgamedata_2020_spectate.json", std::nullopt, "", std::nullopt},
        {"allgamedata_2020_aram.json", std::nullopt, "", std::nullopt},
        // The active summonerName "LugnutsK" is no entry of the list.
        {"allgamedata_2020_classic.json", std::nullopt, "", std::nullopt},
        // The active summonerName is a Riot ID "c4ldas#EU10" while the entry says "c4ldas" and no
        // riotId is sent: names are compared byte for byte, so no player is found.
        {"allgamedata_2024_c4ldas_bots_endgame.json", std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file));
        const std::string text = capture(c.file);
        const boost::json::value doc = boost::json::parse(text);
        auto value = json::parse_value(text);
        ASSERT_TRUE(value.has_value());
        auto answer = read_raw_all_game_data(*value);
        ASSERT_TRUE(answer.has_value()) << answer.error().message;
        const GameSnapshot snapshot = make_game_snapshot(std::move(*answer));

        EXPECT_EQ(snapshot.active_index, c.active);
        if (c.active) {
            EXPECT_EQ(snapshot.players.at(*c.active).champion_name, c.active_champion);
            EXPECT_EQ(snapshot.players.at(*c.active).role, c.active_role);
        }
        // Game time must match the capture exactly, with no rounding.
        EXPECT_EQ(snapshot.game_time, doc.at("gameData").at("gameTime").to_number<double>());
        const auto& active = doc.at("activePlayer").as_object();
        // Gold is expected truncated toward zero, and 0 when the active player has no currentGold,
        // as in the spectated captures; for example, 1234.99 gold is 1234.
        const std::uint32_t gold =
            active.contains("currentGold")
                ? static_cast<std::uint32_t>(active.at("currentGold").to_number<double>())
                : 0;
        EXPECT_EQ(snapshot.gold_in_hand, gold);

        const auto& players = doc.at("allPlayers").as_array();
        ASSERT_EQ(snapshot.players.size(), players.size());
        for (std::size_t i = 0; i < players.size(); ++i) {
            const auto& p = players[i].as_object();
            const PlayerSnapshot& s = snapshot.players[i];
            EXPECT_EQ(s.champion_name, p.at("championName").as_string());
            EXPECT_EQ(s.team, team_written(p.at("team").as_string()));
            EXPECT_EQ(s.role, role_written(p.at("position").as_string()));
            // The capture's level is read as int32 to match the snapshot's level.
            EXPECT_EQ(s.level, p.at("level").to_number<std::int32_t>());
            EXPECT_EQ(s.is_dead, p.at("isDead").as_bool());
            const auto& items = p.at("items").as_array();
            ASSERT_EQ(s.items.size(), items.size());
            for (std::size_t k = 0; k < items.size(); ++k) {
                EXPECT_EQ(s.items[k].item_id, items[k].at("itemID").to_number<std::uint32_t>());
                EXPECT_EQ(s.items[k].count, items[k].at("count").to_number<std::uint32_t>());
            }
        }
    }
}

// Builds a player with only the names and champion set, for the matching cases.
RawPlayer named(std::string riot_id, std::string summoner_name, std::string champion = "") {
    return {.champion_name = std::move(champion),
            .riot_id = std::move(riot_id),
            .summoner_name = std::move(summoner_name)};
}

// One matching case: a label, the active player's names, the player list and the index expected.
struct Match {
    std::string_view what;
    RawActivePlayer active;
    std::vector<RawPlayer> players;
    std::optional<std::size_t> expected;
};

TEST(GameSnapshot, ActivePlayerIsTheFirstExactMatch) {
    // The first player whose riotId or summonerName equals the active player's non-empty one wins.
    // In the riotId-later case, index 1 matches by summonerName before index 2 can match by
    // riotId. Names compare byte for byte, so a difference in case or a trailing space prevents a
    // match, and empty names never match.
    const Match cases[] = {
        {"by riotId", {.riot_id = "Ann#EUW"}, {named("Bob#EUW", "Bob"), named("Ann#EUW", "x")}, 1},
        {"by summonerName", {.summoner_name = "Ann"}, {named("", "Bob"), named("", "Ann")}, 1},
        {"letter case differs", {.riot_id = "ann#euw"}, {named("Ann#EUW", "")}, std::nullopt},
        {"white space differs", {.summoner_name = "Ann"}, {named("", "Ann ")}, std::nullopt},
        {"case differs, summonerName exact",
         {.riot_id = "ann#euw", .summoner_name = "Ann"},
         {named("Ann#EUW", "Ann")},
         0},
        {"two with the name", {.summoner_name = "Ann"}, {named("", "Ann"), named("", "Ann")}, 0},
        {"riotId later, summonerName earlier",
         {.riot_id = "Ann#EUW", .summoner_name = "Ann"},
         {named("", "Bob"), named("", "Ann"), named("Ann#EUW", "")},
         1},
        {"both names empty", {}, {named("", ""), named("", "")}, std::nullopt},
        {"no players", {.summoner_name = "Ann"}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        RawAllGameData answer{.active_player = c.active, .all_players = c.players};
        const GameSnapshot snapshot = make_game_snapshot(std::move(answer));
        EXPECT_EQ(snapshot.active_index, c.expected) << c.what;
        // Matching leaves the number of players unchanged.
        EXPECT_EQ(snapshot.players.size(), c.players.size()) << c.what;
    }
}

TEST(GameSnapshot, GoldInHand) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Gold is truncated toward zero, then clamped to 0..4294967295. Negatives, NaN and -inf give
    // 0, while 5e9, inf and 4294967295.7 give the u32 maximum.
    const std::pair<double, std::uint32_t> cases[] = {
        {1234.99, 1234},
        {0.5, 0},
        {0, 0},
        {-5, 0},
        {nan, 0},
        {-inf, 0},
        {5e9, 4294967295},
        {inf, 4294967295},
        {4294967295.7, 4294967295},
        {4294967294.9, 4294967294},
    };
    for (auto [gold, expected] : cases) {
        // No player matches: the gold comes from the active player all the same.
        RawAllGameData answer{.active_player = RawActivePlayer{.current_gold = gold},
                              .all_players = {named("", "someone")}};
        EXPECT_EQ(make_game_snapshot(std::move(answer)).gold_in_hand, expected) << gold;
    }
}

TEST(GameSnapshot, WithoutActivePlayerOrGameData) {
    // Without an active player or game data, the snapshot keeps only the players' champion names,
    // with every other member at its default and no active index, so active_player() returns null.
    RawAllGameData answer{.all_players = {named("a#1", "a", "Lux")}};
    const GameSnapshot snapshot = make_game_snapshot(std::move(answer));
    EXPECT_EQ(snapshot, (GameSnapshot{.players = {{.champion_name = "Lux"}}}));
    EXPECT_EQ(snapshot.active_player(), nullptr);
    EXPECT_EQ(make_game_snapshot({}), GameSnapshot{});
}

TEST(GameSnapshot, PlayerEntries) {
    // A level of 4294967295 is beyond int32, so the snapshot saturates it to 2147483647. An item
    // with count 0 is reported with count 1, while count 3 stays. The position text " Mid ",
    // padded and in mixed case, maps to middle.
    RawPlayer raw{.champion_name = "Miss Fortune",
                  .team = Team::Chaos,
                  .position = " Mid ",
                  .level = 4294967295u,
                  .is_dead = true,
                  .respawn_timer = 12.5,
                  .items = {{.item_id = 3006, .count = 0}, {.item_id = 2003, .count = 3}},
                  .scores = {.kills = 2}};
    const GameSnapshot snapshot = make_game_snapshot({.all_players = {raw}});
    EXPECT_EQ(
        snapshot.players.at(0),
        (PlayerSnapshot{.champion_name = "Miss Fortune",
                        .items = {{.item_id = 3006, .count = 1}, {.item_id = 2003, .count = 3}},
                        .level = std::numeric_limits<std::int32_t>::max(),
                        .is_dead = true,
                        .team = Team::Chaos,
                        .role = Role::middle}));

    // Positions are matched loosely: empty, NONE or unknown text gives no role, while an alias
    // such as adc maps to bottom.
    const std::pair<std::string_view, std::optional<Role>> positions[] = {
        {"", std::nullopt},         {"NONE", std::nullopt}, {"bogus", std::nullopt},
        {"UTILITY", Role::utility}, {"adc", Role::bottom},  {"TOP", Role::top},
    };
    for (auto [position, role] : positions) {
        const GameSnapshot s =
            make_game_snapshot({.all_players = {{.position = std::string(position), .level = 7}}});
        EXPECT_EQ(s.players.at(0).role, role) << position;
        // A level that fits in int32 is copied as it is.
        EXPECT_EQ(s.players.at(0).level, 7);
        EXPECT_TRUE(s.players.at(0).items.empty());
    }
}

}  // namespace
}  // namespace qf::live
