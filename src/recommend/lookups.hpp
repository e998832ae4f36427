#pragma once
// Read-only queries against a tag store. The forms without a store read the process-wide one
// and answer none while it is not filled (they never fill it). A miss is an answer.
// Names are matched byte for byte: no trimming, no case folding.

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/id_name_map.hpp"
#include "recommend/tag_store.hpp"

namespace qf::recommend {

const ChampionTags* champion_tags_by_id(const TagStore& store, std::uint32_t id);
const ChampionTags* champion_tags_by_name(const TagStore& store, std::string_view name);
// "MonkeyKing" for "Wukong"; the view points into the store.
std::optional<std::string_view> champion_key_by_name(const TagStore& store, std::string_view name);
// Inserts id -> a copy of the item's name (replacing an entry for that id); an id the item
// table lacks leaves the map as it was.
void add_item_name(const TagStore& store, IdNameMap& names, std::uint32_t item_id);

const ChampionTags* champion_tags_by_id(std::uint32_t id);
const ChampionTags* champion_tags_by_name(std::string_view name);
std::optional<std::string_view> champion_key_by_name(std::string_view name);
void add_item_name(IdNameMap& names, std::uint32_t item_id);

}  // namespace qf::recommend
