/*
 * Maps OP.GG analysis and matchup answers onto a ChampionBuild. Both paths unwrap an optional
 * "data" member and start a build from the request. They read item groups first and stop with a
 * no-data result or absent when there are none, then fill runes, summoner spells and skills.
 * Analysis answers read each section directly, while matchup answers take the first element of
 * array sections through first_entry and also read the opponent's counter stats and lane notes.
 * Situational groups are kept only when they share no item with the core group or with an earlier
 * kept group.
 */
#include "build_data/opgg/map.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <boost/json.hpp>

#include "build_data/no_build_data.hpp"
#include "build_data/opgg/lenient.hpp"
#include "build_data/opgg/names.hpp"
#include "build_data/opgg/readers.hpp"

namespace qf::opgg {
namespace {

using boost::json::value;

// The answer's "data" member when it has one, whatever it holds; else the answer itself.
const value& data_of(const value& root) noexcept {
    // A "data" member of any kind, even null, replaces the root; member lookups on a non-object
    // then find nothing.
    if (const auto* data = member(&root, "data")) return *data;
    return root;
}

template <class T>
std::vector<T> one_or_none(std::optional<T> item) {
    std::vector<T> list;
    if (item) list.push_back(std::move(*item));
    return list;
}

const value* if_object(const value* v) noexcept { return v && v->is_object() ? v : nullptr; }

// Later groups that share no item with the core group or with a group kept before them.
std::vector<ItemGroup> merge_later_groups(const std::vector<ItemGroup>& core,
                                          std::initializer_list<const value*> sources) {
    // Ids from the core group and from each kept group accumulate here; lookups are linear
    // searches.
    std::vector<std::uint32_t> seen;
    for (const auto& group : core)
        for (const auto& item : group.items) seen.push_back(item.id);

    std::vector<ItemGroup> kept;
    for (const value* source : sources) {
        if (source == nullptr) continue;
        for (auto& group : opgg_item_groups(*source)) {
            const bool overlaps = std::ranges::any_of(group.items, [&](const NamedId& item) {
                return std::ranges::find(seen, item.id) != seen.end();
            });
            // A group sharing any item is dropped whole. With core {A,B} and later groups {C},
            // {B,D}, {C,E}: {C} is kept, {B,D} is dropped because of B, and {C,E} is dropped
            // because C is now seen.
            if (overlaps) continue;
            for (const auto& item : group.items) seen.push_back(item.id);
            kept.push_back(std::move(group));
        }
    }
    return kept;
}

SkillPlan skill_plan_of(const value* skills, const value* masteries) {
    const value* order = member(if_object(skills), "order");
    const value* priority = member(if_object(masteries), "ids");
    SkillPlan plan;
    // A missing or null member leaves that list as the plan's default.
    if (priority && !priority->is_null()) plan.priority = opgg_skill_list(*priority);
    if (order && !order->is_null()) plan.order = opgg_skill_list(*order);
    return plan;
}

ChampionBuild build_frame(const BuildRequest& request, const value& data, std::string_view label) {
    ChampionBuild build;
    build.champion = {.key = request.champion_key,
                      .name = std::string(request.display_name()),
                      .id = request.champion_id};
    build.role = request.role;
    build.source.provider_label = std::string(label);
    // The patch is read from the unwrapped data, not from the root.
    build.source.patch = opgg_patch(data);
    return build;
}

std::string no_data_detail(const BuildRequest& request) {
    return fmt::format("no build data for {} {} from this source", request.display_name(),
                       role_word(request.role));
}

// The counters entry of the opponent: its games, and its win rate when it has wins.
std::optional<BuildStats> counter_stats(const value& data, std::string_view opponent_name) {
    const auto* counters_member = member(&data, "counters");
    const auto* counters = counters_member ? counters_member->if_array() : nullptr;
    // A missing, non-array or empty counters list gives absent stats rather than zero games.
    if (counters == nullptr || counters->empty()) return std::nullopt;
    // The first entry whose trimmed champion_name equals the opponent name exactly
    // (case-sensitive) is used.
    const auto entry = std::ranges::find_if(*counters, [&](const value& element) {
        const auto name = lenient_text(element, "champion_name");
        return name && *name == opponent_name;
    });
    if (entry == counters->end()) return std::nullopt;

    const auto play = non_negative_integer(member(&*entry, "play"));
    // "play" must be a non-negative JSON integer; a float or a text makes the stats absent.
    if (!play) return std::nullopt;
    BuildStats stats{.games = play};
    // Zero games leaves the win rate unset instead of dividing by zero; with play 20 and win 11
    // the rate is 0.55.
    if (*play > 0) {
        if (const auto win = non_negative_integer(member(&*entry, "win")))
            stats.win_rate = static_cast<double>(*win) / static_cast<double>(*play);
    }
    return stats;
}

std::optional<LaneAdvantage> lane_advantage(const value& root, const value& data,
                                            std::string_view opponent_name,
                                            std::string_view champion) {
    const auto holder = lenient_text(data, "lane_advantage_champion");
    if (!holder) return std::nullopt;
    // The opponent is tested first, so a holder that matches both names counts as theirs.
    if (*holder == opponent_name) return LaneAdvantage::theirs;
    if (*holder == champion) return LaneAdvantage::ours;
    if (const auto mine = lenient_text(root, "my_champion"); mine && *holder == *mine)
        return LaneAdvantage::ours;
    // Any other named holder counts as even; a missing holder gives absent.
    return LaneAdvantage::even;
}

}  // namespace

const value* first_entry(const value* v) noexcept {
    if (v == nullptr) return nullptr;
    // An empty array gives nullptr. A non-array is returned as it is, so a single object works in
    // place of a one-element array.
    if (const auto* array = v->if_array()) return array->empty() ? nullptr : &array->front();
    return v;
}

BuildResult map_opgg_analysis(const BuildRequest& request, const value& root,
                              std::string_view label) {
    // A bare JSON string answer is treated as a message and becomes the clipped no-data detail.
    if (const auto* text = root.if_string()) return no_build_data(request, clip_text(*text));

    const value& data = data_of(root);
    ChampionBuild build = build_frame(request, data, label);

    // Stats are read only when summary is an object that holds average_stats.
    if (const auto* summary = if_object(member(&data, "summary"))) {
        if (const auto* average = member(summary, "average_stats"))
            build.stats = opgg_stats(*average);
    }

    build.items.starters = one_or_none(opgg_item_group(member(&data, "starter_items")));
    build.items.boots = one_or_none(opgg_item_group(member(&data, "boots")));
    build.items.core = one_or_none(opgg_item_group(member(&data, "core_items")));
    // The later sources are merged in the order fourth, fifth, sixth.
    build.items.situational = merge_later_groups(
        build.items.core, {member(&data, "fourth_items"), member(&data, "fifth_items"),
                           member(&data, "sixth_items")});
    // Runes, summoners and skills are never read when no item group was found.
    if (build.items.empty()) return no_build_data(request, no_data_detail(request));

    build.runes = one_or_none(opgg_rune_page(member(&data, "runes")));
    build.summoners = one_or_none(opgg_summoner_set(member(&data, "summoner_spells")));
    build.skills = skill_plan_of(member(&data, "skills"), member(&data, "skill_masteries"));
    return BuildResult::found(std::move(build));
}

std::optional<ChampionBuild> map_opgg_matchup(const BuildRequest& request, const value& root,
                                              std::string_view label) {
    // A string answer gives absent, and its text is not kept.
    if (root.is_string()) return std::nullopt;

    const value& data = data_of(root);
    ChampionBuild build = build_frame(request, data, label);

    const auto first = [&](std::string_view key) { return first_entry(member(&data, key)); };
    build.items.starters = one_or_none(opgg_item_group(first("starter_items")));
    build.items.boots = one_or_none(opgg_item_group(first("boots")));
    build.items.core = one_or_none(opgg_item_group(first("core_items")));
    // last_items is passed whole, not through first_entry, so all of its groups are considered.
    build.items.situational = merge_later_groups(build.items.core, {member(&data, "last_items")});
    if (build.items.empty()) return std::nullopt;

    build.runes = one_or_none(opgg_rune_page(first("runes")));
    build.summoners = one_or_none(opgg_summoner_set(first("summoner_spells")));
    build.skills = skill_plan_of(first("skills"), first("skill_masteries"));

    // The key falls back to an empty string when the request has no opponent.
    const std::string opponent_key = request.opponent.value_or(std::string());
    std::string opponent_name;
    // The answer's opponent_champion name is preferred over the key; that name is used both for
    // counter matching and for the lane comparison.
    if (auto named = lenient_text(root, "opponent_champion"))
        opponent_name = std::move(*named);
    else
        opponent_name = opponent_key;

    build.stats = counter_stats(data, opponent_name);
    MatchupNote note;
    note.lane_advantage = lane_advantage(root, data, opponent_name, build.champion.name);
    note.tip = lenient_text(data, "opponent_champion_tip");
    note.play_style = lenient_text(data, "recommended_play_style");
    // The opponent's id is always left unset.
    note.opponent = {.key = opponent_key, .name = std::move(opponent_name), .id = std::nullopt};
    build.matchup = std::move(note);
    return build;
}

}  // namespace qf::opgg
