#pragma once
// Advice about the own team: with four or more tagged allies (the player included) and none
// that holds a front line, the first armor pick and the first mr pick, situational.

#include <span>
#include <vector>

#include "recommend/suggestion.hpp"
#include "recommend/tag_store.hpp"

namespace qf::recommend {

std::vector<Suggestion> gaps_suggestions(const ItemTable& items,
                                         std::span<const ChampionTags* const> allies,
                                         DamageType own);

}  // namespace qf::recommend
