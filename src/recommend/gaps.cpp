/*
 * Turns a team without a front line into resist suggestions. When enough allies are tagged and
 * none has the frontline tag, it offers one armor item and one mr item, situational, with one
 * shared reason that names every ally.
 */
#include "recommend/gaps.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "recommend/counter_pick.hpp"

namespace qf::recommend {

namespace {

// A team this small is not known well enough to call squishy.
constexpr std::size_t min_tagged_allies = 4;

}  // namespace

std::vector<Suggestion> gaps_suggestions(const ItemTable& items,
                                         std::span<const ChampionTags* const> allies,
                                         DamageType own) {
    if (allies.size() < min_tagged_allies) return {};
    // A single frontline ally is enough to drop all advice.
    if (std::any_of(allies.begin(), allies.end(),
                    [](const ChampionTags* ally) { return ally->frontline; }))
        return {};

    std::vector<std::string_view> names;
    for (const ChampionTags* ally : allies) names.push_back(ally->name);
    // Built once and copied into each suggestion; for allies A, B, C and D the names read "A, B, C
    // and D".
    const std::string reason = fmt::format(
        "Nobody on your team can hold a front line \u2014 {} are all squishy. Fights will start "
        "on top of you, so a cheap resist buys more than the same gold spent on damage.",
        join_names(names));

    std::vector<Suggestion> out;
    for (Answer resist : {Answer::armor, Answer::mr}) {
        // front() is the component when one exists, else the finished item, so each resist adds at
        // most one suggestion.
        auto picks = items_answering(items, resist, own);
        if (!picks.empty())
            out.push_back({picks.front().item_id, SuggestionPriority::situational, reason,
                           SuggestionSource::rule});
    }
    return out;
}

}  // namespace qf::recommend
