#pragma once
// The tag records of the two embedded tag files: what a champion brings and what an item
// answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::recommend {

// The kind of damage a champion mainly deals or an item suits. Texts "ad", "ap", "mixed",
// "true" (`true_` because the word is taken).
enum class DamageType : std::uint8_t { ad, ap, mixed, true_ };

// What an item counters. Texts "armor", "mr", "antiheal", "tenacity", "anti-shield",
// "anti-crit".
enum class Answer : std::uint8_t { armor, mr, antiheal, tenacity, anti_shield, anti_crit };

std::string_view damage_type_text(DamageType type) noexcept;
std::string_view answer_text(Answer answer) noexcept;

// One champion's hand-written tags.
struct ChampionTags {
    std::uint32_t id = 0;  // the game's numeric champion id
    std::string name;      // display name as the game shows it
    DamageType damage_type = DamageType::ad;
    bool sustain = false;  // heals through damage
    bool hard_cc = false;  // brings hard crowd control
    bool dive = false;     // can reach the player
    bool poke = false;
    bool frontline = false;  // can hold a front line
    bool engage = false;
};

// One item's tags.
struct ItemTags {
    std::string name;
    std::uint32_t cost = 0;       // total gold price, whole build path included
    std::vector<Answer> answers;  // in file order, repeats kept
    std::optional<DamageType> damage;
    std::vector<std::uint32_t> builds_into;  // in file order, repeats kept
    bool is_component = false;
};

}  // namespace qf::recommend
