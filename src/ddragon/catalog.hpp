#pragma once
// The Data Dragon catalogue: the champion roster and the icon files and names the page draws.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/id_name_map.hpp"

namespace qf::ddragon {

struct CatalogChampion {
    std::string key;   // the Data Dragon id (e.g. MonkeyKing), which also names its icon file
    std::string name;  // the display name
    friend bool operator==(const CatalogChampion&, const CatalogChampion&) = default;
};

struct DdragonCatalog {
    std::string version;
    std::vector<CatalogChampion> champions;  // ascending by the bytes of `name`
    IdNameMap spells;                        // summoner-spell id → icon file
    IdNameMap perks;                         // rune, style or stat-shard id → icon path
    IdNameMap perk_names;                    // the same ids → display name
};

struct StatShard {
    std::uint32_t id;
    std::string_view icon;  // file inside stat_shard_folder
    std::string_view name;
};

// runesReforged.json does not list the stat shards; their icons live in this folder.
inline constexpr std::string_view stat_shard_folder = "perk-images/StatMods";

inline constexpr std::array<StatShard, 9> STAT_SHARDS{{
    {5001, "StatModsHealthScalingIcon.png", "Health (scaling)"},
    {5002, "StatModsArmorIcon.png", "Armor"},
    {5003, "StatModsMagicResIcon.png", "Magic Resist"},
    {5005, "StatModsAttackSpeedIcon.png", "Attack Speed"},
    {5007, "StatModsCDRScalingIcon.png", "Ability Haste"},
    {5008, "StatModsAdaptiveForceIcon.png", "Adaptive Force"},
    {5010, "StatModsMovementSpeedIcon.png", "Move Speed"},
    {5011, "StatModsHealthPlusIcon.png", "Health"},
    {5013, "StatModsTenacityIcon.png", "Tenacity"},
}};

}  // namespace qf::ddragon
