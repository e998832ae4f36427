#pragma once
// One reading of the running match in the form the event loops and the advice rules use.
// Made from every Live Client Data answer that reads; a match that is not running is no
// snapshot (the watcher sends the empty value instead).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "build_data/role.hpp"
#include "live/answer.hpp"

namespace qf::live {

struct ItemStack {
    std::uint32_t item_id = 0;
    std::uint32_t count = 1;  // never 0: the game's 0 is stored as 1

    friend bool operator==(const ItemStack&, const ItemStack&) = default;
};

struct PlayerSnapshot {
    std::string champion_name;  // display name, as the game writes it
    std::vector<ItemStack> items;
    // The game's unsigned level, saturated at the largest signed value; never negative here
    // (readers that get a snapshot from elsewhere treat a negative level as 0).
    std::int32_t level = 0;
    bool is_dead = false;
    Team team = Team::Other;
    std::optional<Role> role;  // none: the position names no role

    friend bool operator==(const PlayerSnapshot&, const PlayerSnapshot&) = default;
};

struct GameSnapshot {
    // The entry of `players` that is the player at this machine; when set, it is less than
    // players.size().
    std::optional<std::size_t> active_index;
    std::vector<PlayerSnapshot> players;  // in the answer's order
    double game_time = 0;                 // seconds of game clock, as sent
    std::uint32_t gold_in_hand = 0;       // the active player's gold, whole, saturated

    // The player at this machine, when found.
    const PlayerSnapshot* active_player() const noexcept {
        return active_index ? &players[*active_index] : nullptr;
    }

    friend bool operator==(const GameSnapshot&, const GameSnapshot&) = default;
};

// The active player is the first entry whose riotId equals the active riotId or whose
// summonerName equals the active summonerName (byte for byte, empty names never match).
// Cannot fail.
GameSnapshot make_game_snapshot(RawAllGameData answer);

}  // namespace qf::live
