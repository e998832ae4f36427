#pragma once
// Readers of single values in the loosely shaped OP.GG answers: numbers given as JSON numbers
// or as texts (with or without "%"), the same quantity under several member names. A reader
// never fails: what it cannot read is absent, or skipped in a list.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "build_data/build_result.hpp"

namespace qf::opgg {

using Aliases = std::span<const std::string_view>;

namespace aliases {
inline constexpr std::string_view play_count_keys[] = {"games",     "play",       "plays",
                                                       "gameCount", "game_count", "count"};
inline constexpr std::string_view win_keys[] = {"win", "wins", "winCount", "win_count"};
inline constexpr std::string_view loss_keys[] = {"lose", "loss", "losses", "loseCount",
                                                 "lose_count"};
inline constexpr std::string_view win_rate_keys[] = {"winRate", "win_rate", "winrate", "wr"};
inline constexpr std::string_view pick_rate_keys[] = {"pickRate", "pick_rate", "pickrate"};
inline constexpr std::string_view ban_rate_keys[] = {"banRate", "ban_rate", "banrate"};
inline constexpr std::string_view id_keys[] = {"id",      "itemId",  "item_id", "perkId",
                                               "perk_id", "spellId", "spell_id"};
inline constexpr std::string_view skill_priority_keys[] = {
    "priority", "skillPriority", "skill_priority", "masterOrder", "maxOrder"};
inline constexpr std::string_view skill_order_keys[] = {"order", "skillOrder", "skill_order",
                                                        "levelOrder", "sequence"};

inline constexpr Aliases play_count{play_count_keys};
inline constexpr Aliases wins{win_keys};
inline constexpr Aliases losses{loss_keys};
inline constexpr Aliases win_rate{win_rate_keys};
inline constexpr Aliases pick_rate{pick_rate_keys};
inline constexpr Aliases ban_rate{ban_rate_keys};
inline constexpr Aliases id{id_keys};
inline constexpr Aliases skill_priority{skill_priority_keys};
inline constexpr Aliases skill_order{skill_order_keys};
}  // namespace aliases

// A JSON number, or a text holding a decimal number (trimmed; trailing "%" signs dropped;
// inf, infinity and nan in any case read too).
std::optional<double> lenient_number(const boost::json::value& value);

// The member under the first alias the object holds (that one alone decides), read as a
// finite, non-negative number and rounded half away from zero (saturating).
std::optional<std::uint64_t> lenient_count(const boost::json::value& value, Aliases keys);

// The same member read as a fraction: a text that carried "%" is divided by 100, a plain value
// above 1 is taken as a percentage; anything still above 1 is absent.
std::optional<double> lenient_rate(const boost::json::value& value, Aliases keys);

// The member as trimmed, non-empty text; a number as its JSON text (16.0 stays "16.0").
std::optional<std::string> lenient_text(const boost::json::value& value, std::string_view key);

// The member's array as ids from 0 to 4294967295, in order: numbers and numeric texts
// rounded, id objects read through the id aliases; anything else skipped.
std::vector<std::uint32_t> lenient_id_list(const boost::json::value& value, std::string_view key);

// "Q"/"1" → Q, "W"/"2" → W, "E"/"3" → E, "R"/"4" → R (trimmed, either case).
std::optional<SkillSlot> skill_slot(std::string_view text);

// The value under the first alias the object holds; nullptr when it holds none (or is no
// object).
const boost::json::value* first_alias(const boost::json::value& value, Aliases keys) noexcept;

// The member's value when `value` is an object holding `key`, else nullptr.
const boost::json::value* member(const boost::json::value* value, std::string_view key) noexcept;

// A JSON integer that is not negative, else absent (nullptr included).
std::optional<std::uint64_t> non_negative_integer(const boost::json::value* value) noexcept;

}  // namespace qf::opgg
