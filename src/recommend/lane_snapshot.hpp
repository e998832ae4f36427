#pragma once
// What the lane standing reads of one reading of a running game. The game-state loop fills it
// from the live game's snapshot.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "build_data/role.hpp"

namespace qf::recommend {

struct ItemCount {
    std::uint32_t item_id = 0;
    std::uint32_t count = 1;
};

struct LanePlayer {
    std::string champion_name;     // display name as the game gives it
    std::vector<ItemCount> items;  // in the game's order
    std::int32_t level = 0;
    std::uint8_t team = 0;     // equal values: the same team
    std::optional<Role> role;  // none when the position named no role
};

struct LaneSnapshot {
    std::optional<std::size_t> active_index;  // the player at this machine
    std::vector<LanePlayer> players;
    std::uint32_t gold_in_hand = 0;
};

}  // namespace qf::recommend
