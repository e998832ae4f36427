#pragma once
// Readers of the build records in OP.GG answers. Each only reads its value and never fails:
// what it cannot read is absent or empty. The readers of one record also take no value at all
// (nullptr) and then give none.

#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "build_data/build_result.hpp"

namespace qf::opgg {

// Games, wins and losses under their aliases; the win rate falls back to wins / games.
// Absent when none of games, win rate, pick rate and ban rate is there.
std::optional<BuildStats> opgg_stats(const boost::json::value& value);

// "ids" (with names from "ids_names") and the group's own stats; no ids, no group.
std::optional<ItemGroup> opgg_item_group(const boost::json::value* value);
std::vector<ItemGroup> opgg_item_groups(const boost::json::value& value);

// "ids" as spells without names, and the set's stats; no ids, no set.
std::optional<SummonerSet> opgg_summoner_set(const boost::json::value* value);

// Page ids, the three rune id lists, stats and the page name; absent when all three lists
// are empty.
std::optional<RunePage> opgg_rune_page(const boost::json::value* value);

// "Q>W>E", "1-2-3", or an array of one-slot texts and numbers.
std::vector<SkillSlot> opgg_skill_list(const boost::json::value& value);
SkillPlan opgg_skill_plan(const boost::json::value& value);

// The "version" of the first of trends.win, trends.pick, trends.ban that names one.
std::optional<std::string> opgg_patch(const boost::json::value& value);

}  // namespace qf::opgg
