#include "recommend/counter_pick.hpp"

#include <algorithm>

namespace qf::recommend {

namespace {

// Finished items below this price are never offered.
constexpr std::uint32_t finished_item_floor = 1000;

bool contains(const std::vector<Answer>& answers, Answer answer) {
    return std::find(answers.begin(), answers.end(), answer) != answers.end();
}

template <class Names>
std::string join(const Names& names) {
    std::string out;
    const std::size_t n = names.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += i + 1 == n ? " and " : ", ";
        out += names[i];
    }
    return out;
}

}  // namespace

std::vector<Pick> items_answering(const ItemTable& items, Answer answer, DamageType own) {
    std::optional<Pick> component;
    std::optional<Pick> finished;
    const auto fits = [own](const ItemTags& tags) { return tags.damage == own; };

    for (const auto& [id, tags] : items) {
        if (!contains(tags.answers, answer)) continue;
        // An item made for another kind of damage is never offered, except to mixed damage.
        if (own != DamageType::mixed && tags.damage && *tags.damage != own) continue;
        const Pick candidate{id, &tags};
        if (tags.is_component) {
            // Price first, then damage fit, then the smaller id.
            const auto better = [&](const Pick& best) {
                if (tags.cost != best.tags->cost) return tags.cost < best.tags->cost;
                if (fits(tags) != fits(*best.tags)) return fits(tags);
                return id < best.item_id;
            };
            if (!component || better(*component)) component = candidate;
        } else if (tags.cost >= finished_item_floor) {
            // Damage fit first, then price, then the smaller id.
            const auto better = [&](const Pick& best) {
                if (fits(tags) != fits(*best.tags)) return fits(tags);
                if (tags.cost != best.tags->cost) return tags.cost < best.tags->cost;
                return id < best.item_id;
            };
            if (!finished || better(*finished)) finished = candidate;
        }
    }

    std::vector<Pick> picks;
    if (component) picks.push_back(*component);
    if (finished) picks.push_back(*finished);
    return picks;
}

std::string join_names(std::span<const std::string_view> names) { return join(names); }
std::string join_names(std::span<const std::string> names) { return join(names); }

}  // namespace qf::recommend
