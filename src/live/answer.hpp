#pragma once
// The answer of the game's Live Client Data API ("/liveclientdata/allgamedata") as read: the
// members the program uses and nothing else. Every member has a default when missing; a member
// that is present must have the right type (null is refused, except for "activePlayer");
// unknown members are passed over whatever they hold. Members are read in ascending byte order
// of their keys, so the first failure met is the one reported.
//
//   auto doc = json::parse_value(body);
//   auto answer = live::read_raw_all_game_data(*doc);   // "invalid type: null, expected ..."

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "json/read_error.hpp"

namespace qf::live {

// The side of a player: "ORDER", "CHAOS", anything else (exact, case-sensitive).
enum class Team : std::uint8_t { Order, Chaos, Other };

struct RawItem {
    std::uint32_t item_id = 0;  // "itemID"
    std::uint32_t count = 0;

    friend bool operator==(const RawItem&, const RawItem&) = default;
};

struct RawScores {
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    std::uint32_t assists = 0;
    std::uint32_t creep_score = 0;

    friend bool operator==(const RawScores&, const RawScores&) = default;
};

struct RawPlayer {
    std::string champion_name;
    Team team = Team::Other;
    std::string position;
    std::uint32_t level = 0;
    bool is_dead = false;
    double respawn_timer = 0;
    std::vector<RawItem> items;
    RawScores scores;
    std::string riot_id;
    std::string summoner_name;

    friend bool operator==(const RawPlayer&, const RawPlayer&) = default;
};

struct RawActivePlayer {
    double current_gold = 0;
    std::uint32_t level = 0;
    std::string riot_id;
    std::string summoner_name;

    friend bool operator==(const RawActivePlayer&, const RawActivePlayer&) = default;
};

struct RawGameData {
    double game_time = 0;  // seconds
    std::string game_mode;

    friend bool operator==(const RawGameData&, const RawGameData&) = default;
};

struct RawAllGameData {
    std::optional<RawActivePlayer> active_player;  // none: missing, null (e.g. spectating)
    std::vector<RawPlayer> all_players;
    RawGameData game_data;

    friend bool operator==(const RawAllGameData&, const RawAllGameData&) = default;
};

// The whole answer, or the reader's first failure (no position), e.g.
// "invalid type: null, expected a sequence".
json::ReadResult<RawAllGameData> read_raw_all_game_data(const boost::json::value& value);

// The readers it is made of.
json::ReadResult<std::optional<RawActivePlayer>> read_raw_active_player(
    const boost::json::value& value);  // null or an object
json::ReadResult<std::vector<RawPlayer>> read_raw_players(const boost::json::value& value);
json::ReadResult<RawGameData> read_raw_game_data(const boost::json::value& value);
json::ReadResult<std::vector<RawItem>> read_raw_items(const boost::json::value& value);
json::ReadResult<RawScores> read_raw_scores(const boost::json::value& value);
// A string; any other value fails with the expectation "string or map".
json::ReadResult<Team> read_team(const boost::json::value& value);

}  // namespace qf::live
