#pragma once
// The compact notation in which the OP.GG tools may write their answers: "class Name: a, b"
// declaration lines and one value made of constructors of those classes, lists, strings,
// numbers, names and keywords. It decodes into the same JSON an answer in JSON would give:
//
//   class Stats: play, win
//   [Stats(120, 64), Other(1), None, MID]     →  [{"play":120,"win":64},[1],null,"MID"]

#include <cstddef>
#include <optional>
#include <string_view>

#include <boost/json/value.hpp>

namespace qf::opgg {

// Lists and constructor calls nested deeper than this make the decode fail.
inline constexpr std::size_t payload_depth_limit = 128;

// The JSON value of a payload, or nothing when the text is not one well-formed payload (no
// value, trailing text, a malformed string or number, nesting past the limit). Non-negative
// integers come out as uint64, negative ones as int64, others as double.
std::optional<boost::json::value> decode_payload(std::string_view text);

}  // namespace qf::opgg
