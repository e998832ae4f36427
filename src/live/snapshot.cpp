/*
 * Converts a read answer into a GameSnapshot: the active player is located, gold and levels are
 * brought into the snapshot's ranges, and each RawPlayer is moved into a PlayerSnapshot in order,
 * so `players` has one entry per entry of allPlayers.
 */
#include "live/snapshot.hpp"

#include <cmath>
#include <limits>

#include "build_data/provider_error.hpp"

namespace qf::live {

namespace {

std::int32_t saturated_level(std::uint32_t level) {
    constexpr auto top = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    // E.g. 3000000000 becomes 2147483647; anything up to that is kept as is.
    return static_cast<std::int32_t>(level > top ? top : level);
}

// Whole gold, 0 for anything not above 0 (NaN included), capped at the u32 range.
std::uint32_t whole_gold(double gold) {
    if (!(gold > 0)) return 0;
    // Checked before the cast, which would be undefined for values past the u32 range; 1234.9
    // gives 1234.
    if (gold >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::trunc(gold));
}

std::optional<Role> role_of(std::string_view position) {
    auto role = parse_role(position);
    // A position that names no known role is no role, not an error.
    return role ? *role : std::nullopt;
}

PlayerSnapshot player_snapshot(RawPlayer&& raw) {
    PlayerSnapshot player;
    player.champion_name = std::move(raw.champion_name);
    player.items.reserve(raw.items.size());
    for (const RawItem& item : raw.items)
        player.items.push_back(
            {.item_id = item.item_id, .count = item.count == 0 ? 1 : item.count});
    player.level = saturated_level(raw.level);
    player.is_dead = raw.is_dead;
    player.team = raw.team;
    player.role = role_of(raw.position);
    return player;
}

bool is_active(const RawPlayer& player, const RawActivePlayer& active) {
    return (!active.riot_id.empty() && player.riot_id == active.riot_id) ||
           (!active.summoner_name.empty() && player.summoner_name == active.summoner_name);
}

}  // namespace

GameSnapshot make_game_snapshot(RawAllGameData answer) {
    GameSnapshot snapshot;
    snapshot.game_time = answer.game_data.game_time;
    if (answer.active_player) {
        const RawActivePlayer& active = *answer.active_player;
        // The first match wins and the search stops; with no match active_index stays empty. The
        // index is valid for `players` because that list is built from the same entries in the
        // same order.
        for (std::size_t i = 0; i < answer.all_players.size(); ++i) {
            if (is_active(answer.all_players[i], active)) {
                snapshot.active_index = i;
                break;
            }
        }
        // Without an active player (e.g. spectating) gold stays 0.
        snapshot.gold_in_hand = whole_gold(active.current_gold);
    }
    snapshot.players.reserve(answer.all_players.size());
    for (RawPlayer& raw : answer.all_players)
        snapshot.players.push_back(player_snapshot(std::move(raw)));
    return snapshot;
}

}  // namespace qf::live
