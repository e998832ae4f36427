#pragma once
// The strict readers of "champions.json" and "items.json".
//
// Members are matched by exact name; unknown members are passed over; a named member given
// twice is "duplicate field `x`"; the first absent required member in declaration order is
// "missing field `x`". Records are read in object form only. Every fault carries line and
// column (json::describe_read_error).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/reader.hpp"
#include "recommend/tags.hpp"

namespace qf::recommend {

inline constexpr std::string_view expecting_champion_tags = "struct ChampionTags";
inline constexpr std::string_view expecting_item_tags = "struct ItemTags";

// The top level of "champions.json". Records stand in file order, repeats included; where a
// champion key repeats, the later record is the one the store keeps.
struct ChampionTagFile {
    std::uint32_t schema_version = 0;
    std::vector<std::string> untagged;
    std::vector<std::pair<std::string, ChampionTags>> champions;
};

// The top level of "items.json". Keys are kept as written, in file order, repeats included;
// they are read as ids when the store is built, where the later of two records for one id wins.
struct ItemTagFile {
    std::uint32_t schema_version = 0;
    std::vector<std::pair<std::string, ItemTags>> items;
};

// A whole document: the value and nothing but white space after it.
json::ReadResult<ChampionTagFile> read_champion_tag_file(std::string_view text);
json::ReadResult<ItemTagFile> read_item_tag_file(std::string_view text);

// The pieces, for the readers above and for tests.
json::ReadResult<ChampionTags> read_champion_tags(json::Reader& reader);
json::ReadResult<ItemTags> read_item_tags(json::Reader& reader);
json::ReadResult<DamageType> read_damage_type(json::Reader& reader);
// null (or a value starting with n that must be null) gives none.
json::ReadResult<std::optional<DamageType>> read_optional_damage_type(json::Reader& reader);
json::ReadResult<std::vector<Answer>> read_answers(json::Reader& reader);
// Exact texts; another gives "unknown variant `x`, expected one of `ad`, `ap`, ..." (no
// position: the reader stamps it).
json::ReadResult<Answer> read_answer(std::string_view text);
json::ReadResult<DamageType> damage_type_from_text(std::string_view text);

}  // namespace qf::recommend
