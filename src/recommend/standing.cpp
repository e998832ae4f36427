/*
 * Compares the active player's inventory with the inventory of the enemy in the same role, and
 * turns a clear gold deficit into rush suggestions for cheap resists. lane_standing prices both
 * inventories from the item table and classifies the gap. state_advice rechecks player and
 * opponent, chooses armor or mr from the opponent's damage type and keeps only component picks.
 * Inventory sums clamp at the uint32 maximum instead of wrapping.
 */
#include "recommend/standing.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "recommend/lookups.hpp"

namespace qf::recommend {

namespace {

constexpr std::uint32_t gold_cap = std::numeric_limits<std::uint32_t>::max();
// goldDelta below this is behind; from `ahead_from` on it is ahead.
constexpr std::int64_t behind_below = -999;
constexpr std::int64_t ahead_from = 1000;
// Behind by this much or more is about a whole item.
constexpr std::int64_t an_item_behind = -2500;

// The sum is done in 64 bits, so it cannot wrap before the clamp: 4294967000 + 500 gives
// 4294967295.
std::uint32_t saturating_add(std::uint32_t a, std::uint64_t b) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(a + b, gold_cap));
}

}  // namespace

std::string_view footing_word(Footing footing) noexcept {
    switch (footing) {
        case Footing::behind:
            return "behind";
        case Footing::even:
            return "even";
        case Footing::ahead:
            return "ahead";
    }
    // Reached only for a value outside the three enumerators, which a cast can produce.
    return "even";
}

const LanePlayer* active_player(const LaneSnapshot& snapshot) noexcept {
    // An index past the end counts as no active player instead of reading out of range.
    if (!snapshot.active_index || *snapshot.active_index >= snapshot.players.size()) return nullptr;
    return &snapshot.players[*snapshot.active_index];
}

std::optional<std::size_t> lane_opponent(const LaneSnapshot& snapshot) noexcept {
    const LanePlayer* player = active_player(snapshot);
    // The first enemy with the same role wins; a teammate with that role is skipped.
    if (!player || !player->role) return std::nullopt;
    for (std::size_t i = 0; i < snapshot.players.size(); ++i) {
        const LanePlayer& other = snapshot.players[i];
        if (other.team != player->team && other.role == player->role) return i;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> item_value(const ItemTable& items,
                                        std::span<const ItemCount> carried) noexcept {
    std::uint32_t value = 0;
    for (const ItemCount& item : carried) {
        auto found = items.find(item.item_id);
        // One item missing from the table makes the whole value unknown, so no standing is given
        // instead of a low guess.
        if (found == items.end()) return std::nullopt;
        const std::uint64_t product = std::uint64_t{found->second.cost} * item.count;
        value = saturating_add(value, std::min<std::uint64_t>(product, gold_cap));
    }
    return value;
}

std::optional<Standing> lane_standing(const ItemTable& items, const LaneSnapshot& snapshot) {
    const LanePlayer* player = active_player(snapshot);
    auto opponent_index = lane_opponent(snapshot);
    if (!player || !opponent_index) return std::nullopt;
    const LanePlayer& opponent = snapshot.players[*opponent_index];

    auto own_value = item_value(items, player->items);
    if (!own_value) return std::nullopt;
    auto opponent_value = item_value(items, opponent.items);
    if (!opponent_value) return std::nullopt;

    Standing standing;
    standing.gold_delta = std::int64_t{*own_value} - std::int64_t{*opponent_value};
    // Negative levels count as zero: a level of -1 against 5 gives -5.
    standing.level_delta = std::max(player->level, 0) - std::max(opponent.level, 0);
    standing.gold_in_hand = snapshot.gold_in_hand;
    standing.opponent = opponent.champion_name;
    // Delta -999 is even and -1000 is behind; 999 is even and 1000 is ahead.
    standing.footing = standing.gold_delta < behind_below  ? Footing::behind
                       : standing.gold_delta >= ahead_from ? Footing::ahead
                                                           : Footing::even;
    return standing;
}

std::string state_reason(const Standing& standing) {
    // A delta of -2500 or lower picks the "about an item" text; every other delta picks the
    // shorter one.
    if (standing.gold_delta <= an_item_behind)
        return fmt::format(
            "{} is up on you by about an item. Buy the component you can finish on this trip "
            "rather than holding gold for a spike you cannot afford yet \u2014 the cheap resist "
            "is what wins you the lane back, and it builds into the same thing later anyway.",
            standing.opponent);
    return fmt::format(
        "{} is ahead of you. A cheap resist now costs less than the trade you lose without it.",
        standing.opponent);
}

std::vector<Suggestion> state_suggestions(std::string_view reason, std::span<const Pick> picks) {
    std::vector<Suggestion> out;
    // Finished picks are dropped, so picks from items_answering give zero or one suggestion.
    for (const Pick& pick : picks)
        if (pick.tags->is_component)
            out.push_back({pick.item_id, SuggestionPriority::rush, std::string(reason),
                           SuggestionSource::rule});
    return out;
}

std::vector<Suggestion> state_advice(const TagStore& store, const LaneSnapshot& snapshot,
                                     const std::optional<Standing>& standing) {
    if (!standing || standing->footing != Footing::behind) return {};
    const LanePlayer* player = active_player(snapshot);
    if (!player || !player->role) return {};
    const ChampionTags* own = champion_tags_by_name(store, player->champion_name);
    if (!own) return {};
    auto opponent_index = lane_opponent(snapshot);
    if (!opponent_index) return {};
    const ChampionTags* opponent =
        champion_tags_by_name(store, snapshot.players[*opponent_index].champion_name);
    if (!opponent) return {};
    // Mixed or any other damage type has no single resist to answer, so nothing is suggested.
    if (opponent->damage_type != DamageType::ad && opponent->damage_type != DamageType::ap)
        return {};

    const Answer resist = opponent->damage_type == DamageType::ad ? Answer::armor : Answer::mr;
    auto picks = items_answering(store.items, resist, own->damage_type);
    return state_suggestions(state_reason(*standing), picks);
}

}  // namespace qf::recommend
