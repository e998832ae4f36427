/*
 * Answers champion and item queries through the store's maps: id to key, display name to key, and
 * key to tags. The store-less forms fetch the process-wide store with tag_store() and give a miss
 * when it is null. Every pointer and view returned points into the store, so it is valid only as
 * long as that store lives.
 */
#include "recommend/lookups.hpp"

namespace qf::recommend {

namespace {

const ChampionTags* tags_of_key(const TagStore& store, std::string_view key) {
    auto found = store.champions.find(key);
    return found == store.champions.end() ? nullptr : &found->second;
}

}  // namespace

const ChampionTags* champion_tags_by_id(const TagStore& store, std::uint32_t id) {
    auto found = store.key_by_id.find(id);
    // A key that is found by id but is missing from the champion map also gives null.
    return found == store.key_by_id.end() ? nullptr : tags_of_key(store, found->second);
}

const ChampionTags* champion_tags_by_name(const TagStore& store, std::string_view name) {
    auto key = champion_key_by_name(store, name);
    return key ? tags_of_key(store, *key) : nullptr;
}

std::optional<std::string_view> champion_key_by_name(const TagStore& store, std::string_view name) {
    auto found = store.key_by_name.find(name);
    if (found == store.key_by_name.end()) return std::nullopt;
    // The view refers to the store's key string, not to `name`.
    return std::string_view(found->second);
}

void add_item_name(const TagStore& store, IdNameMap& names, std::uint32_t item_id) {
    auto found = store.items.find(item_id);
    if (found != store.items.end()) names.insert_or_assign(item_id, found->second.name);
}

const ChampionTags* champion_tags_by_id(std::uint32_t id) {
    const TagStore* store = tag_store();
    return store ? champion_tags_by_id(*store, id) : nullptr;
}

const ChampionTags* champion_tags_by_name(std::string_view name) {
    const TagStore* store = tag_store();
    return store ? champion_tags_by_name(*store, name) : nullptr;
}

std::optional<std::string_view> champion_key_by_name(std::string_view name) {
    const TagStore* store = tag_store();
    if (!store) return std::nullopt;
    return champion_key_by_name(*store, name);
}

void add_item_name(IdNameMap& names, std::uint32_t item_id) {
    if (const TagStore* store = tag_store()) add_item_name(*store, names, item_id);
}

}  // namespace qf::recommend
