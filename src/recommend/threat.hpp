#pragma once
// Advice against the enemy team: the resist the enemy damage calls for (rushed when two or
// more enemies dive), antiheal against healers, tenacity against three or more hard crowd
// controllers. Damage-profile suggestions first, then sustain, then crowd control.

#include <span>
#include <vector>

#include "recommend/suggestion.hpp"
#include "recommend/tag_store.hpp"

namespace qf::recommend {

// `enemies`: the tagged enemy champions in the caller's order (untagged ones left out).
std::vector<Suggestion> threat_suggestions(const ItemTable& items,
                                           std::span<const ChampionTags* const> enemies,
                                           DamageType own);

}  // namespace qf::recommend
