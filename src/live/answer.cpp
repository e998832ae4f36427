/*
 * Turns a parsed Live Client Data answer into the Raw records of live/answer.hpp. Each record has
 * a constant table of Members sorted by key, and read_record walks that table against an object,
 * handing each present value to its reader lambda. Nested records and lists go through the public
 * readers, which call back into read_record or json::read_list, so the tables and the readers call
 * each other. The first failure anywhere stops the whole read and is returned unchanged; missing
 * keys leave the record's defaults.
 */
#include "live/answer.hpp"

#include <span>
#include <string_view>
#include <utility>

#include "json/record.hpp"
#include "json/value_reader.hpp"

namespace qf::live {

namespace {

using json::ReadResult;
using json::store;

// One member of a record: its key and how its value is read into the record.
template <class Record>
struct Member {
    // Looked up exactly as written, so it must match the answer's spelling, e.g. "itemID".
    std::string_view key;
    // A plain function pointer: the captureless lambdas in the tables convert to it, which lets
    // the tables be constexpr.
    ReadResult<void> (*read)(const boost::json::value&, Record&);
};

// Reads the listed members of an object into a default record. `members` is in ascending byte
// order of the keys, the order the answer's members are taken in, so that the first failure
// reported is the one that order meets first. Other keys are never looked at.
template <class Record>
ReadResult<Record> read_record(const boost::json::value& value, std::string_view expected,
                               std::span<const Member<Record>> members) {
    // A value that is not an object fails here, described by `expected`, before any member is
    // read.
    auto object = json::read_object(value, expected);
    if (!object) return std::unexpected(std::move(object.error()));
    Record record;
    for (const auto& member : members) {
        const boost::json::value* found = json::find_member(**object, member.key);
        // A missing member keeps the default that Record's member initializers give it.
        if (found == nullptr) continue;
        // The reader fills its field of `record`; a failure returns at once, so later members of
        // the table are not read.
        if (auto read = member.read(*found, record); !read)
            return std::unexpected(std::move(read.error()));
    }
    return record;
}

// Keys in ascending byte order, as read_record requires: "count" comes before "itemID" because 'c'
// sorts before 'i'.
constexpr Member<RawItem> item_members[] = {
    {"count", [](const auto& v, RawItem& r) { return store(json::read_u32(v), r.count); }},
    {"itemID", [](const auto& v, RawItem& r) { return store(json::read_u32(v), r.item_id); }},
};

ReadResult<RawItem> read_raw_item(const boost::json::value& value) {
    return read_record<RawItem>(value, "struct RawItem", item_members);
}

// Four counters; any that is missing stays 0.
constexpr Member<RawScores> score_members[] = {
    {"assists", [](const auto& v, RawScores& r) { return store(json::read_u32(v), r.assists); }},
    {"creepScore",
     [](const auto& v, RawScores& r) { return store(json::read_u32(v), r.creep_score); }},
    {"deaths", [](const auto& v, RawScores& r) { return store(json::read_u32(v), r.deaths); }},
    {"kills", [](const auto& v, RawScores& r) { return store(json::read_u32(v), r.kills); }},
};

// Nested values go through read_raw_items, read_raw_scores and read_team, so a failure inside an
// item or the scores fails the whole player, and with it the whole answer.
constexpr Member<RawPlayer> player_members[] = {
    {"championName",
     [](const auto& v, RawPlayer& r) { return store(json::read_str(v), r.champion_name); }},
    {"isDead", [](const auto& v, RawPlayer& r) { return store(json::read_bool(v), r.is_dead); }},
    {"items", [](const auto& v, RawPlayer& r) { return store(read_raw_items(v), r.items); }},
    {"level", [](const auto& v, RawPlayer& r) { return store(json::read_u32(v), r.level); }},
    {"position", [](const auto& v, RawPlayer& r) { return store(json::read_str(v), r.position); }},
    {"respawnTimer",
     [](const auto& v, RawPlayer& r) { return store(json::read_f64(v), r.respawn_timer); }},
    {"riotId", [](const auto& v, RawPlayer& r) { return store(json::read_str(v), r.riot_id); }},
    {"scores", [](const auto& v, RawPlayer& r) { return store(read_raw_scores(v), r.scores); }},
    {"summonerName",
     [](const auto& v, RawPlayer& r) { return store(json::read_str(v), r.summoner_name); }},
    {"team", [](const auto& v, RawPlayer& r) { return store(read_team(v), r.team); }},
};

ReadResult<RawPlayer> read_raw_player(const boost::json::value& value) {
    return read_record<RawPlayer>(value, "struct RawPlayer", player_members);
}

constexpr Member<RawActivePlayer> active_player_members[] = {
    {"currentGold",
     [](const auto& v, RawActivePlayer& r) { return store(json::read_f64(v), r.current_gold); }},
    {"level", [](const auto& v, RawActivePlayer& r) { return store(json::read_u32(v), r.level); }},
    {"riotId",
     [](const auto& v, RawActivePlayer& r) { return store(json::read_str(v), r.riot_id); }},
    {"summonerName",
     [](const auto& v, RawActivePlayer& r) { return store(json::read_str(v), r.summoner_name); }},
};

constexpr Member<RawGameData> game_data_members[] = {
    {"gameMode",
     [](const auto& v, RawGameData& r) { return store(json::read_str(v), r.game_mode); }},
    {"gameTime",
     [](const auto& v, RawGameData& r) { return store(json::read_f64(v), r.game_time); }},
};

// "activePlayer" sorts first, so a bad activePlayer is the failure reported even when allPlayers
// is also bad.
constexpr Member<RawAllGameData> answer_members[] = {
    {"activePlayer",
     [](const auto& v, RawAllGameData& r) {
         return store(read_raw_active_player(v), r.active_player);
     }},
    {"allPlayers",
     [](const auto& v, RawAllGameData& r) { return store(read_raw_players(v), r.all_players); }},
    {"gameData",
     [](const auto& v, RawAllGameData& r) { return store(read_raw_game_data(v), r.game_data); }},
};

}  // namespace

ReadResult<RawAllGameData> read_raw_all_game_data(const boost::json::value& value) {
    return read_record<RawAllGameData>(value, "struct RawAllGameData", answer_members);
}

ReadResult<std::optional<RawActivePlayer>> read_raw_active_player(const boost::json::value& value) {
    // Null is taken here, before read_record sees it; this is the one member where null means none
    // rather than a failure.
    if (value.is_null()) return std::optional<RawActivePlayer>();
    auto player =
        read_record<RawActivePlayer>(value, "struct RawActivePlayer", active_player_members);
    if (!player) return std::unexpected(std::move(player.error()));
    return std::optional<RawActivePlayer>(std::move(*player));
}

ReadResult<std::vector<RawPlayer>> read_raw_players(const boost::json::value& value) {
    // json::read_list applies read_raw_player to the elements.
    return json::read_list(value, read_raw_player);
}

ReadResult<RawGameData> read_raw_game_data(const boost::json::value& value) {
    return read_record<RawGameData>(value, "struct RawGameData", game_data_members);
}

ReadResult<std::vector<RawItem>> read_raw_items(const boost::json::value& value) {
    return json::read_list(value, read_raw_item);
}

ReadResult<RawScores> read_raw_scores(const boost::json::value& value) {
    return read_record<RawScores>(value, "struct RawScores", score_members);
}

ReadResult<Team> read_team(const boost::json::value& value) {
    // Any non-string value, null included, fails.
    if (!value.is_string())
        return std::unexpected(json::invalid_type(json::describe_value(value), "string or map"));
    const boost::json::string& text = value.get_string();
    // Exact, case-sensitive comparison: "order" or an empty string falls through to Team::Other,
    // which never fails.
    if (text == "ORDER") return Team::Order;
    if (text == "CHAOS") return Team::Chaos;
    return Team::Other;
}

}  // namespace qf::live
