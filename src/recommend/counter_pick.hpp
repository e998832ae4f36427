#pragma once
// The pick of counter items that every advice rule shares, and the joining of champion names
// in reason texts.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recommend/tag_store.hpp"

namespace qf::recommend {

struct Pick {
    std::uint32_t item_id = 0;
    const ItemTags* tags = nullptr;  // into the item table
};

// At most two items answering `answer` that suit `own` damage (items made for another damage
// kind are dropped unless `own` is mixed): the cheapest component (a damage fit breaks a
// price tie), then the best finished item of 1000 gold or more (damage fit first, then
// price); ties by the smaller id. Either may be missing.
std::vector<Pick> items_answering(const ItemTable& items, Answer answer, DamageType own);

// "", "A", "A and B", "A, B and C".
std::string join_names(std::span<const std::string_view> names);
std::string join_names(std::span<const std::string> names);

}  // namespace qf::recommend
