/*
 * Turns decoded OP.GG JSON values into build records: stats, item groups, summoner spell sets,
 * rune pages, skill plans and the patch version. Fields are pulled through the lenient helpers,
 * and anything unreadable becomes an absent or empty result rather than an error. Item groups,
 * summoner sets and rune pages each call opgg_stats on their own value, so every record carries
 * the counts and rates found beside its ids. opgg_skill_plan reaches opgg_skill_list through
 * skill_list_or_empty.
 */
#include "build_data/opgg/readers.hpp"

#include <cstdint>
#include <limits>

#include <boost/json.hpp>

#include "build_data/opgg/lenient.hpp"
#include "build_data/opgg/lenient_detail.hpp"
#include "text/unicode.hpp"

namespace qf::opgg {
namespace {

// Only a value held as uint64 counts, so an int64 or double, even a whole positive one, gives no
// style. An id above 4294967295 is also refused rather than truncated.
std::optional<std::uint32_t> page_style(const boost::json::value& value, std::string_view key) {
    const auto* found = member(&value, key);
    if (found == nullptr || !found->is_uint64()) return std::nullopt;
    const auto id = found->get_uint64();
    if (id > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(id);
}

// A missing or null entry yields an empty list, so a plan that has only one of priority and order
// still keeps the other.
std::vector<SkillSlot> skill_list_or_empty(const boost::json::value& value, Aliases keys) {
    const auto* found = first_alias(value, keys);
    if (found == nullptr || found->is_null()) return {};
    return opgg_skill_list(*found);
}

}  // namespace

// The games count is chosen in order: an explicit play count, else wins plus losses. For example,
// with 3 wins, 2 losses and no rate given, games is 5 and the win rate 0.6.
std::optional<BuildStats> opgg_stats(const boost::json::value& value) {
    const auto games = lenient_count(value, aliases::play_count);
    const auto wins = lenient_count(value, aliases::wins);
    const auto losses = lenient_count(value, aliases::losses);

    BuildStats stats;
    if (games) {
        stats.games = games;
    } else if (wins && losses) {
        const auto sum = *wins + *losses;
        // Unsigned addition wraps, so a sum smaller than wins means overflow, and games is pinned
        // at the largest uint64.
        stats.games = sum < *wins ? std::numeric_limits<std::uint64_t>::max() : sum;
    }
    stats.win_rate = lenient_rate(value, aliases::win_rate);
    // The derived rate needs a known, nonzero games count. With 0 games the rate stays absent
    // instead of dividing by zero.
    if (!stats.win_rate && wins && stats.games && *stats.games != 0)
        stats.win_rate = static_cast<double>(*wins) / static_cast<double>(*stats.games);
    stats.pick_rate = lenient_rate(value, aliases::pick_rate);
    stats.ban_rate = lenient_rate(value, aliases::ban_rate);

    // Stats with only wins or losses and nothing derivable count as no stats.
    if (!stats.games && !stats.win_rate && !stats.pick_rate && !stats.ban_rate) return std::nullopt;
    return stats;
}

std::optional<ItemGroup> opgg_item_group(const boost::json::value* value) {
    if (value == nullptr) return std::nullopt;
    auto ids = lenient_id_list(*value, "ids");
    if (ids.empty()) return std::nullopt;

    // Names pair with ids by position. Surplus names are ignored. An id whose name is missing, not
    // a string or blank after trimming stays unnamed.
    const auto* names_member = member(value, "ids_names");
    const auto* names = names_member ? names_member->if_array() : nullptr;

    ItemGroup group;
    group.items.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        NamedId item{.id = ids[i]};
        if (names && i < names->size()) {
            if (const auto* s = (*names)[i].if_string()) {
                const auto trimmed = text::trim(std::string_view(*s));
                if (!trimmed.empty()) item.name = std::string(trimmed);
            }
        }
        group.items.push_back(std::move(item));
    }
    // Stats are read from the same object that holds "ids".
    group.stats = opgg_stats(*value);
    return group;
}

std::vector<ItemGroup> opgg_item_groups(const boost::json::value& value) {
    std::vector<ItemGroup> groups;
    if (const auto* array = value.if_array()) {
        for (const auto& element : *array)
            if (auto group = opgg_item_group(&element)) groups.push_back(std::move(*group));
    }
    return groups;
}

std::optional<SummonerSet> opgg_summoner_set(const boost::json::value* value) {
    if (value == nullptr) return std::nullopt;
    const auto ids = lenient_id_list(*value, "ids");
    if (ids.empty()) return std::nullopt;
    SummonerSet set;
    set.spells.reserve(ids.size());
    for (auto id : ids) set.spells.push_back(NamedId{.id = id});
    set.stats = opgg_stats(*value);
    return set;
}

std::optional<RunePage> opgg_rune_page(const boost::json::value* value) {
    if (value == nullptr) return std::nullopt;
    RunePage page;
    page.primary = lenient_id_list(*value, "primary_rune_ids");
    page.secondary = lenient_id_list(*value, "secondary_rune_ids");
    page.shards = lenient_id_list(*value, "stat_mod_ids");
    // Style ids, stats and label are only looked at once some rune list is non-empty.
    if (page.primary.empty() && page.secondary.empty() && page.shards.empty()) return std::nullopt;
    page.primary_style = page_style(*value, "primary_page_id");
    page.secondary_style = page_style(*value, "secondary_page_id");
    page.stats = opgg_stats(*value);
    page.label = lenient_text(*value, "primary_page_name");
    return page;
}

std::vector<SkillSlot> opgg_skill_list(const boost::json::value& value) {
    std::vector<SkillSlot> slots;
    if (const auto* s = value.if_string()) {
        // Every ASCII letter or digit is a piece of its own; everything else separates.
        for (char c : std::string_view(*s)) {
            const bool alnum =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!alnum) continue;
            if (auto slot = skill_slot(std::string_view(&c, 1))) slots.push_back(*slot);
        }
    } else if (const auto* array = value.if_array()) {
        for (const auto& element : *array) {
            std::optional<SkillSlot> slot;
            if (const auto* text = element.if_string()) {
                slot = skill_slot(std::string_view(*text));
            } else if (element.is_number()) {
                std::string number;
                detail::append_number_text(number, element);
                slot = skill_slot(number);
            }
            if (slot) slots.push_back(*slot);
        }
    }
    return slots;
}

SkillPlan opgg_skill_plan(const boost::json::value& value) {
    SkillPlan plan;
    // A non-object yields an empty plan without looking up any alias.
    if (!value.is_object()) return plan;
    plan.priority = skill_list_or_empty(value, aliases::skill_priority);
    plan.order = skill_list_or_empty(value, aliases::skill_order);
    return plan;
}

std::optional<std::string> opgg_patch(const boost::json::value& value) {
    const auto* trends = member(&value, "trends");
    if (trends == nullptr || !trends->is_object()) return std::nullopt;
    // Keys are tried in this order, and the first one whose entry yields a version wins.
    for (std::string_view key : {"win", "pick", "ban"}) {
        const auto* entry = member(trends, key);
        if (entry == nullptr) continue;
        // An entry may be an object or an array. For an array only its first element is read, and
        // an empty array moves on to the next key.
        if (const auto* array = entry->if_array()) {
            if (array->empty()) continue;
            entry = &array->front();
        }
        if (auto version = lenient_text(*entry, "version")) return version;
    }
    return std::nullopt;
}

}  // namespace qf::opgg
