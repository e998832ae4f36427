#pragma once
// The lane standing against the lane opponent (the first enemy in the player's role), from the
// value of the items both carry, and the advice when the player is behind.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recommend/counter_pick.hpp"
#include "recommend/lane_snapshot.hpp"
#include "recommend/suggestion.hpp"
#include "recommend/tag_store.hpp"

namespace qf::recommend {

enum class Footing : std::uint8_t { behind, even, ahead };

// "behind", "even", "ahead".
std::string_view footing_word(Footing footing) noexcept;

struct Standing {
    Footing footing = Footing::even;
    std::string opponent;         // the lane opponent's champion name as the game gives it
    std::int64_t gold_delta = 0;  // the player's item value minus the opponent's
    std::int32_t level_delta = 0;
    std::uint32_t gold_in_hand = 0;

    friend bool operator==(const Standing&, const Standing&) = default;
};

// The player's entry, when the snapshot names one inside its list.
const LanePlayer* active_player(const LaneSnapshot& snapshot) noexcept;
// The index of the first player of another team in the player's role; none when the player
// or its role is unknown or nobody else plays it.
std::optional<std::size_t> lane_opponent(const LaneSnapshot& snapshot) noexcept;

// Sum of cost × count over the items, saturating at 4294967295; none when an item id is
// missing from the table.
std::optional<std::uint32_t> item_value(const ItemTable& items,
                                        std::span<const ItemCount> carried) noexcept;

// None when the player, its role or its lane opponent is unknown, or an item of either has no
// price. Behind below −999, ahead from 1000.
std::optional<Standing> lane_standing(const ItemTable& items, const LaneSnapshot& snapshot);

// The reason of the advice for a standing that is behind.
std::string state_reason(const Standing& standing);

// One rush suggestion per component among `picks`, each with a copy of `reason`.
std::vector<Suggestion> state_suggestions(std::string_view reason, std::span<const Pick> picks);

// The whole state advice for a reading: empty unless the player is behind against a tagged
// opponent of plainly physical or magic damage, while the player is tagged too; then the cheap
// resist component against that opponent.
std::vector<Suggestion> state_advice(const TagStore& store, const LaneSnapshot& snapshot,
                                     const std::optional<Standing>& standing);

}  // namespace qf::recommend
