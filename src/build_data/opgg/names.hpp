#pragma once
// The champion name forms the OP.GG tools take, and the clipped text of a plain answer.

#include <string>
#include <string_view>

namespace qf::opgg {

// MonkeyKing → MONKEY_KING, KogMaw → KOG_MAW, A1B → A1_B: an underscore before each ASCII
// capital that follows a small letter or a digit, ASCII letters upper-cased, all else kept.
std::string upper_snake_case(std::string_view text);

// The matchup tool's names: Nunu → NUNU_WILLUMP, Renata → RENATA_GLASC, MonkeyKing → WUKONG,
// any other key `upper_snake_case`.
std::string opgg_champion_name(std::string_view key);

// Trimmed, and cut to its first 200 characters followed by "…" when longer.
std::string clip_text(std::string_view text);

// Keeps the first `limit` characters (Unicode scalar values) of valid UTF-8 and appends "…"
// when anything was cut.
std::string clip_characters(std::string_view text, std::size_t limit);

}  // namespace qf::opgg
